// modprint diagnostico on a COM1 that is a device on the network: reached as the component
// reaches it (its address reader, its resolver and bounds), so a value the component refuses is
// refused with the component's reason, and a device that answers is said to connect.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/Ouvinte.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

// The diagnosis line of COM1, without its prefix, or everything it printed when there is none.
std::string LinhaDaCom1(const fakes::DirTemp& dir, const std::string& com1) {
  fakes::GravaArquivo(
      dir / "q.ini",
      "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCaixinha=0\n[Portas]\nCOM1=" + com1 + "\n");
  const auto s = fakes::Modprint({"diagnostico"}, {{"QUORVELT_CONFIG", dir / "q.ini"},
                                                   {"DISPLAY", ""},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"CUPS_SERVER", dir / "sem-servidor"}});
  const std::string marca = "COM1 (" + com1 + "): ";
  const auto i = s.out.find(marca);
  if (i == std::string::npos || i < 8) return s.out + s.err;
  return s.out.substr(i - 8, s.out.find('\n', i) - (i - 8));
}

TEST(Diagnostico, Com1NaRede) {
  fakes::DirTemp dir;
  fakes::Ouvinte impressora;
  ASSERT_NE(impressora.porta(), 0);
  const std::string livre = std::to_string(fakes::PortaLivre());
  struct Caso {
    std::string com1, linha;
  };
  const std::vector<Caso> casos{
      {impressora.Endereco(), "[ok]    COM1 (" + impressora.Endereco() + "): conecta"},
      {"rfc2217://127.0.0.1:" + livre, "[FALHA] COM1 (rfc2217://127.0.0.1:" + livre +
                                           "): conexão recusada (nada atende nesse endereço)"},
      {"socket://127.0.0.1:70000",
       "[FALHA] COM1 (socket://127.0.0.1:70000): porta de rede inválida (de 1 a 65535)"},
      {"socket://127.0.0.1", "[FALHA] COM1 (socket://127.0.0.1): falta a porta"},
  };
  for (const auto& c : casos) EXPECT_EQ(LinhaDaCom1(dir, c.com1), c.linha);
}

}  // namespace
}  // namespace quorvelt
