// Host threads through the C interface, each with its own controls, printing cards and tip-slip
// batches at once on the same folder printers: every document lands whole and alone, none is
// lost or mixed with another thread's; and a control refuses calls from a thread not its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <quorvelt/ModPrintC.h>
#include "platform/Erros.h"
#include "tests/adapters/Impressoras.h"
#include "tests/fakes/Processo.h"

namespace {

namespace fs = std::filesystem;
using quorvelt::fakes::DirTemp;
using quorvelt::fakes::GravaArquivo;
using quorvelt::fakes::LeArquivo;

constexpr int kCartoes = 3;
constexpr int kCaixinhas = 3;

// A store with folder printers: "Laser" (pages), "Etiquetas" and "ImpCheque" (raw); tip slips
// on "ImpCheque", cards of `tipo` on the default printer `padrao`.
struct Salao {
  DirTemp dir;
  fs::path impressoras = dir / "impressoras";

  Salao(int tipo, const std::string& padrao) {
    for (const char* n : {"Laser", "Etiquetas", "ImpCheque"})
      fs::create_directories(impressoras / n);
    GravaArquivo(impressoras / "Etiquetas" / "raw", "");
    GravaArquivo(impressoras / "ImpCheque" / "raw", "");
    GravaArquivo(impressoras / "default", padrao + "\n");
    GravaArquivo(dir / "q.ini",
                 "[Salao]\nFlaCaixinha=S\n[Impressora]\nCaixinha=1\nCheque=7\n"
                 "[ImpCart]\nTipo=" +
                     std::to_string(tipo) + "\n[Sistema]\nImpressoras=" + impressoras.string() +
                     "\n");
    setenv("QUORVELT_CONFIG", (dir / "q.ini").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  ~Salao() { unsetenv("QUORVELT_CONFIG"); }

  // The text of every document in a printer's folder, in order of number.
  std::vector<std::string> Documentos(const std::string& impressora) const {
    std::vector<fs::path> arquivos;
    for (const auto& e : fs::directory_iterator(impressoras / impressora)) {
      if (e.path().extension() == ".pdf" || e.path().extension() == ".prn")
        arquivos.push_back(e.path());
    }
    std::sort(arquivos.begin(), arquivos.end());
    std::vector<std::string> textos;
    for (const auto& a : arquivos) {
      textos.push_back(a.extension() == ".pdf"
                           ? quorvelt::teste::Saida("pdftotext -q '" + a.string() + "' -")
                           : LeArquivo(a.string()));
    }
    return textos;
  }
};

std::string NomeCartao(int t, int i) {
  return "Cliente" + std::to_string(t) + "x" + std::to_string(i);
}
std::string Prof(int t, int i) {
  return "Prof" + std::to_string(t) + "x" + std::to_string(i);
}

// One host thread: its own control, its cards, one tip-slip batch; every call must be True.
void Trabalha(int t, int& falhas, std::string& erro) {
  ModPrintC* c = ModPrint_Cria();
  if (!c) {
    ++falhas;
    erro = ModPrint_UltimoErro();
    return;
  }
  for (int i = 0; i < kCartoes; ++i) {
    const std::string codigo = std::to_string(100000 + t * 100 + i);
    if (ModPrint_mSubImprimeCarteirinha(c, codigo.c_str(), NomeCartao(t, i).c_str()) !=
        MODPRINT_TRUE)
      ++falhas;
  }
  if (ModPrint_mSubImpCaixinha_inicia(c) != MODPRINT_TRUE) ++falhas;
  for (int i = 0; i < kCaixinhas; ++i) {
    if (ModPrint_mSubImpCaixinha_print(c, "Salão", "001", "10.50", Prof(t, i).c_str()) !=
        MODPRINT_TRUE)
      ++falhas;
  }
  if (ModPrint_mSubImpCaixinha_finaliza(c) != MODPRINT_TRUE) ++falhas;
  ModPrint_Destroi(c);
}

struct Caso {
  int threads;
  int tipo;  // ImpCart/Tipo: 0 PPLB on "Etiquetas", 3 Laser on "Laser"
};

class Threads : public ::testing::TestWithParam<Caso> {};

TEST_P(Threads, CadaThreadImprimeOsSeusDocumentosInteiros) {
  const Caso caso = GetParam();
  const std::string cartoes = caso.tipo == 3 ? "Laser" : "Etiquetas";
  Salao salao(caso.tipo, cartoes);

  std::vector<int> falhas(caso.threads, 0);
  std::vector<std::string> erros(caso.threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < caso.threads; ++t) {
    threads.emplace_back(Trabalha, t, std::ref(falhas[t]), std::ref(erros[t]));
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < caso.threads; ++t) EXPECT_EQ(falhas[t], 0) << "thread " << t << erros[t];

  // Each card is one document holding that card's name alone.
  std::map<std::string, int> vistos;
  for (const std::string& doc : salao.Documentos(cartoes)) {
    int nomes = 0;
    for (int t = 0; t < caso.threads; ++t) {
      for (int i = 0; i < kCartoes; ++i) {
        if (doc.find(NomeCartao(t, i) + (caso.tipo == 3 ? "\n" : "\"")) != std::string::npos) {
          ++vistos[NomeCartao(t, i)];
          ++nomes;
        }
      }
    }
    EXPECT_EQ(nomes, 1) << doc;
  }
  EXPECT_EQ(vistos.size(), static_cast<std::size_t>(caso.threads * kCartoes));
  for (const auto& [nome, n] : vistos) EXPECT_EQ(n, 1) << nome;

  // Each batch is one document on "ImpCheque" with its own thread's slips, in order.
  const auto lotes = salao.Documentos("ImpCheque");
  ASSERT_EQ(lotes.size(), static_cast<std::size_t>(caso.threads));
  std::vector<int> lotesDaThread(caso.threads, 0);
  for (const std::string& lote : lotes) {
    int dono = -1;
    for (int t = 0; t < caso.threads; ++t) {
      if (lote.find(Prof(t, 0)) != std::string::npos) dono = t;
    }
    ASSERT_GE(dono, 0) << lote;
    ++lotesDaThread[dono];
    std::size_t pos = 0;
    for (int i = 0; i < kCaixinhas; ++i) {
      pos = lote.find(Prof(dono, i), pos);
      EXPECT_NE(pos, std::string::npos) << "thread " << dono << " slip " << i << "\n" << lote;
    }
    for (int t = 0; t < caso.threads; ++t) {
      if (t != dono) {
        EXPECT_EQ(lote.find(Prof(t, 0)), std::string::npos) << lote;
      }
    }
  }
  for (int t = 0; t < caso.threads; ++t) EXPECT_EQ(lotesDaThread[t], 1) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(CartoesECaixinhas, Threads,
                         ::testing::Values(Caso{2, 3}, Caso{8, 3}, Caso{2, 0}, Caso{8, 0}),
                         [](const auto& p) {
                           return std::to_string(p.param.threads) + "Threads" +
                                  (p.param.tipo == 3 ? "Laser" : "Pplb");
                         });

// A control made on another thread answers False (and AbreParametro its failure's number) and
// says why, whether that thread still runs or has ended; it can still be destroyed.
TEST(ThreadsAlheias, ControleDeOutraThreadRecusaCadaChamada) {
  Salao salao(3, "Laser");
  for (const bool criadoraViva : {true, false}) {
    SCOPED_TRACE(criadoraViva ? "creator running" : "creator ended");
    ModPrintC* c = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false, liberada = false;
    std::thread criadora([&] {
      c = ModPrint_Cria();
      std::unique_lock l(m);
      pronto = true;
      cv.notify_all();
      cv.wait(l, [&] { return liberada; });
    });
    {
      std::unique_lock l(m);
      cv.wait(l, [&] { return pronto; });
    }
    if (!criadoraViva) {
      {
        std::lock_guard l(m);
        liberada = true;
      }
      cv.notify_all();
      criadora.join();
    }
    ASSERT_NE(c, nullptr);
    const std::string motivo = quorvelt::erro::Mensagem(quorvelt::erro::kOutraThread);
    const std::vector<std::pair<const char*, int16_t>> chamadas{
        {"mActive", ModPrint_mActive(c)},
        {"mSubImpCaixinha", ModPrint_mSubImpCaixinha(c)},
        {"inicia", ModPrint_mSubImpCaixinha_inicia(c)},
        {"print", ModPrint_mSubImpCaixinha_print(c, "Salão", "1", "1", "Ana")},
        {"finaliza", ModPrint_mSubImpCaixinha_finaliza(c)},
        {"carteirinha", ModPrint_mSubImprimeCarteirinha(c, "123456", "Ana")},
        {"cheque", ModPrint_mSubImprimeCheque(c, "1", "20270105", "1", "Salão")},
    };
    for (const auto& [nome, r] : chamadas) EXPECT_EQ(r, MODPRINT_FALSE) << nome;
    EXPECT_EQ(ModPrint_UltimoErro(), motivo);
    EXPECT_EQ(ModPrint_AbreParametro(c), quorvelt::erro::kOutraThread);
    EXPECT_EQ(ModPrint_UltimoErro(), motivo);
    EXPECT_TRUE(salao.Documentos("Laser").empty());
    ModPrint_Destroi(c);
    if (criadoraViva) {
      {
        std::lock_guard l(m);
        liberada = true;
      }
      cv.notify_all();
      criadora.join();
    }
  }
}

// The system gives a new thread the id of one that ended: a control made on the ended thread,
// called from the new one, is still another thread's control. Its platform died with its
// creator, so a call that passed the owner check would run on freed state.
TEST(ThreadsAlheias, ThreadNovaComOIdDaCriadoraTerminadaEOutraThread) {
  Salao salao(3, "Laser");
  ModPrintC* c = nullptr;
  std::thread::id criadora;
  std::thread([&] {
    c = ModPrint_Cria();
    criadora = std::this_thread::get_id();
  }).join();
  ASSERT_NE(c, nullptr) << ModPrint_UltimoErro();

  // Threads are made one after the other until one gets the ended creator's id.
  struct Visto {
    std::vector<std::pair<std::string, int>> resultados;
    int abreParametro = 0;
    std::string motivo;
  };
  std::optional<Visto> visto;
  for (int tentativa = 0; tentativa < 200 && !visto; ++tentativa) {
    std::thread([&] {
      if (std::this_thread::get_id() != criadora) return;
      Visto v;
      v.resultados = {
          {"mActive", ModPrint_mActive(c)},
          {"mSubImpCaixinha", ModPrint_mSubImpCaixinha(c)},
          {"inicia", ModPrint_mSubImpCaixinha_inicia(c)},
          {"print", ModPrint_mSubImpCaixinha_print(c, "Salão", "1", "1", "Ana")},
          {"finaliza", ModPrint_mSubImpCaixinha_finaliza(c)},
          {"carteirinha", ModPrint_mSubImprimeCarteirinha(c, "123456", "Ana")},
          {"cheque", ModPrint_mSubImprimeCheque(c, "1", "20270105", "1", "Salão")},
      };
      v.motivo = ModPrint_UltimoErro();
      v.abreParametro = ModPrint_AbreParametro(c);
      visto = v;
    }).join();
  }
  if (!visto) {
    ModPrint_Destroi(c);
    GTEST_SKIP() << "o sistema não deu a nenhuma thread nova o id da que terminou";
  }
  for (const auto& [nome, r] : visto->resultados) EXPECT_EQ(r, MODPRINT_FALSE) << nome;
  EXPECT_EQ(visto->motivo, quorvelt::erro::Mensagem(quorvelt::erro::kOutraThread));
  EXPECT_EQ(visto->abreParametro, quorvelt::erro::kOutraThread);
  EXPECT_TRUE(salao.Documentos("Laser").empty());
  EXPECT_TRUE(salao.Documentos("ImpCheque").empty());
  ModPrint_Destroi(c);
}

}  // namespace
