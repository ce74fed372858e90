// One key, many callers at once: sixteen threads of this process and two other processes give
// the same key to the same card, and exactly one card reaches the device; every other call
// answers True with the first one's outcome.

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <future>
#include <thread>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;

std::size_t Cartoes(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; (i = s.find("\x02L\r\n", i)) != std::string::npos; ++i) ++n;
  return n;
}

TEST(DiarioConcorrente, MesmaChaveUmDocumento) {
  DirTemp dir;
  const std::string lpt1 = dir / "lpt1.bin";
  fakes::GravaArquivo(lpt1, "");
  fakes::GravaArquivo(dir / "q.ini",
                      "[Salao]\nFlaCaixinha=S\n[ImpCart]\nTipo=2\n[Portas]\nLPT1=" + lpt1 + "\n");
  const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", dir / "q.ini"},
                                               {"XDG_STATE_HOME", dir / "estado"},
                                               {"DISPLAY", ""},
                                               {"WAYLAND_DISPLAY", ""}};
  // This process's threads reach the same store and journal as the programs.
  for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);

  constexpr int kThreads = 16;
  std::barrier largada(kThreads + 2);
  std::vector<std::future<fakes::Saida>> programas;
  for (int i = 0; i < 2; ++i) {
    programas.push_back(std::async(std::launch::async, [&] {
      largada.arrive_and_wait();
      return fakes::Modprint({"--chave", "cart-000123", "carteirinha", "000123", "Ana"}, env);
    }));
  }
  std::vector<int> numeros(kThreads, -1);
  std::vector<int> resultados(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ModPrint m;
      const bool chave = m.DefineChave("cart-000123");
      largada.arrive_and_wait();
      resultados[static_cast<std::size_t>(i)] = chave && m.mSubImprimeCarteirinha("000123", "Ana");
      numeros[static_cast<std::size_t>(i)] = UltimoErro().numero;
    });
  }
  for (auto& t : threads) t.join();
  int impressos = 0;
  for (auto& p : programas) {
    const auto s = p.get();
    EXPECT_EQ(s.status, 0) << s.err;
    impressos += s.err.find("já impresso") == std::string::npos;
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(resultados[static_cast<std::size_t>(i)], 1) << "thread " << i;
    const int n = numeros[static_cast<std::size_t>(i)];
    EXPECT_TRUE(n == 0 || n == erro::kJaImpresso) << "thread " << i << ": " << n;
    impressos += n == 0;
  }
  EXPECT_EQ(impressos, 1);
  EXPECT_EQ(Cartoes(fakes::LeArquivo(lpt1)), 1u);
}

}  // namespace
}  // namespace quorvelt
