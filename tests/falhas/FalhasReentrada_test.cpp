// Calls made from inside a box of a call in progress, on the same thread, through the C
// interface on the real platform (folder printers, the host answering the boxes). The controls
// of a thread share its printer service, so while the check's prompt is up "ImpChq" is the
// current printer: a card printed from there would land on it. Such a call is refused, the
// outer call goes on as if nothing had happened, and a control destroyed from inside its own
// call goes only when that call returns.

#include <gtest/gtest.h>

#include <quorvelt/ModPrintC.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Erros.h"
#include "tests/fakes/Processo.h"

namespace quorvelt::falhas {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAvisoPagina = "Coloque o cheque numero [7] impressora, e pressione OK";

// The host's counter: every box it is shown, and what it does while one is up.
struct Balcao {
  std::vector<std::string> caixas;
  std::function<void(const std::string&)> aoMostrar;
};

void Mensagem(void* c, const char* texto, int) {
  auto* b = static_cast<Balcao*>(c);
  b->caixas.push_back(texto);
  if (b->aoMostrar) b->aoMostrar(texto);
}
int Pergunta(void* c, const char* texto) {
  Mensagem(c, texto, 0);
  return 1;
}

// Folder printers "Laser" (the default, pages), "ImpChq" (pages) and "ImpCheque" (raw); checks
// of `cheque` (1 on "ImpChq", 0 serial), Laser cards, tip slips on "ImpCheque".
class Reentrada : public testing::Test {
 protected:
  fakes::DirTemp dir;
  fs::path impressoras = fs::path(dir.path()) / "impressoras";
  Balcao balcao;

  void Prepara(int cheque) {
    for (const char* n : {"Laser", "ImpChq", "ImpCheque"}) fs::create_directories(impressoras / n);
    fakes::GravaArquivo((impressoras / "ImpCheque" / "raw").string(), "");
    fakes::GravaArquivo((impressoras / "default").string(), "Laser\n");
    const fs::path ini = fs::path(dir.path()) / "q.ini";
    fakes::GravaArquivo(ini.string(),
                        "[Salao]\nFlaCaixinha=S\nSerial=-1\n[Impressora]\nCaixinha=1\n"
                        "Cheque=" +
                            std::to_string(cheque) +
                            "\n[ImpCart]\nTipo=3\n[Sistema]\nImpressoras=" + impressoras.string() +
                            "\n");
    setenv("QUORVELT_CONFIG", ini.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override { unsetenv("QUORVELT_CONFIG"); }
  // Runs `f` on a thread of its own, whose platform opens this store, with the host answering
  // its boxes.
  void NaThreadNova(const std::function<void()>& f) {
    std::thread([&] {
      const ModPrintOperador operador{&balcao, Mensagem, Pergunta};
      ModPrint_DefineOperador(&operador);
      f();
    }).join();
  }
  int Documentos(const std::string& impressora) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(impressoras / impressora)) {
      if (e.path().extension() == ".pdf" || e.path().extension() == ".prn") ++n;
    }
    return n;
  }
};

// A call the host makes from inside the box; its result as a number (False = 0, the dialog's
// failure number, 1 for a control created).
struct Chamada {
  const char* nome;
  std::function<int(ModPrintC* mesmo, ModPrintC* outro)> faz;
  int recusada;  // what the call gives when refused
};

const std::vector<Chamada>& Chamadas() {
  static const std::vector<Chamada> c{
      {"carteirinha de outro controle",
       [](ModPrintC*, ModPrintC* o) { return ModPrint_mSubImprimeCarteirinha(o, "123456", "Ana"); },
       MODPRINT_FALSE},
      {"cheque de outro controle",
       [](ModPrintC*, ModPrintC* o) {
         return ModPrint_mSubImprimeCheque(o, "5", "20270105", "8", "X");
       },
       MODPRINT_FALSE},
      {"caixinha de outro controle",
       [](ModPrintC*, ModPrintC* o) { return ModPrint_mSubImpCaixinha_inicia(o); }, MODPRINT_FALSE},
      {"slip de outro controle",
       [](ModPrintC*, ModPrintC* o) {
         return ModPrint_mSubImpCaixinha_print(o, "Salão", "1", "10", "Ana");
       },
       MODPRINT_FALSE},
      {"fim de lote de outro controle",
       [](ModPrintC*, ModPrintC* o) { return ModPrint_mSubImpCaixinha_finaliza(o); },
       MODPRINT_FALSE},
      {"mActive de outro controle", [](ModPrintC*, ModPrintC* o) { return ModPrint_mActive(o); },
       MODPRINT_FALSE},
      {"mSubImpCaixinha do mesmo controle",
       [](ModPrintC* m, ModPrintC*) { return ModPrint_mSubImpCaixinha(m); }, MODPRINT_FALSE},
      {"carteirinha do mesmo controle",
       [](ModPrintC* m, ModPrintC*) { return ModPrint_mSubImprimeCarteirinha(m, "123456", "Ana"); },
       MODPRINT_FALSE},
      {"diálogo de outro controle",
       [](ModPrintC*, ModPrintC* o) { return ModPrint_AbreParametro(o); }, erro::kReentrada},
      {"controle novo",
       [](ModPrintC*, ModPrintC*) {
         ModPrintC* n = ModPrint_Cria();
         const int r = n ? 1 : 0;
         ModPrint_Destroi(n);
         return r;
       },
       0},
  };
  return c;
}

struct Momento {
  const char* nome;
  int cheque;           // Impressora/Cheque
  std::string caixa;    // the box the host calls from
  int16_t resultado;    // the outer check's own answer
  int numero;           // and its reason's number
  int chequesNaImpChq;  // documents on "ImpChq" after it
};

void PrintTo(const Momento& m, std::ostream* os) {
  *os << m.nome;
}

class ReentradaNaCaixa : public Reentrada, public testing::WithParamInterface<Momento> {};

TEST_P(ReentradaNaCaixa, ChamadaRecusadaEAChamadaDeForaSegueComoSeNada) {
  const Momento& m = GetParam();
  Prepara(m.cheque);
  for (const Chamada& chamada : Chamadas())
    NaThreadNova([&] {
      SCOPED_TRACE(chamada.nome);
      ModPrintC* cheque = ModPrint_Cria();
      ModPrintC* outro = ModPrint_Cria();
      ASSERT_NE(cheque, nullptr) << ModPrint_UltimoErro();
      ASSERT_NE(outro, nullptr) << ModPrint_UltimoErro();
      const int antes = Documentos("ImpChq");

      int dentro = -100, numeroDentro = -1;
      std::string motivoDentro;
      balcao.caixas.clear();
      balcao.aoMostrar = [&](const std::string& texto) {
        if (texto.rfind(m.caixa, 0) != 0 || dentro != -100) return;
        dentro = chamada.faz(cheque, outro);
        numeroDentro = ModPrint_UltimoErroNumero();
        motivoDentro = ModPrint_UltimoErro();
      };
      const int16_t fora =
          ModPrint_mSubImprimeCheque(cheque, "1234.56", "20270105", "7", "Salão Bela");
      balcao.aoMostrar = nullptr;

      EXPECT_EQ(dentro, chamada.recusada);
      EXPECT_EQ(numeroDentro, erro::kReentrada);
      EXPECT_EQ(motivoDentro, erro::Mensagem(erro::kReentrada));
      // The outer call answers with its own result and reason, and printed only its check.
      EXPECT_EQ(fora, m.resultado) << testing::PrintToString(balcao.caixas);
      EXPECT_EQ(ModPrint_UltimoErroNumero(), m.numero) << ModPrint_UltimoErro();
      EXPECT_EQ(Documentos("ImpChq") - antes, m.chequesNaImpChq);
      EXPECT_EQ(Documentos("Laser"), 0);
      EXPECT_EQ(Documentos("ImpCheque"), 0);

      // Once the box is closed the other control prints where it should.
      ASSERT_EQ(ModPrint_mSubImprimeCarteirinha(outro, "123456", "Ana"), MODPRINT_TRUE)
          << ModPrint_UltimoErro();
      EXPECT_EQ(Documentos("Laser"), 1);
      fs::remove_all(impressoras / "Laser");
      fs::create_directories(impressoras / "Laser");
      ModPrint_Destroi(outro);
      ModPrint_Destroi(cheque);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, ReentradaNaCaixa,
    testing::Values(
        // "ImpChq" is current and its page begun while its prompt is up.
        Momento{"AvisoDoChequeNaImpChq", 1, kAvisoPagina, MODPRINT_TRUE, 0, 1},
        // The serial check with no port chosen fails; the host calls from its failure box.
        Momento{"CaixaDeFalhaDoChequeSerial", 0, "Erro na impressão do cheque :0000008002",
                MODPRINT_FALSE, erro::kPortaInvalida, 0}),
    [](const auto& i) { return std::string(i.param.nome); });

// A control destroyed from inside a box of its own call goes when that call returns: the call
// finishes on what it holds (under AddressSanitizer a use after free fails the test). Another
// control of the thread, with no call of its own running, goes at once.
TEST_F(Reentrada, ControleDestruidoDentroDaPropriaChamadaSaiQuandoElaTermina) {
  struct Caso {
    const char* nome;
    int cheque;
    std::string caixa;
    int16_t resultado;
    int chequesNaImpChq;
  };
  const std::vector<Caso> casos{
      {"aviso do cheque na ImpChq", 1, kAvisoPagina, MODPRINT_TRUE, 1},
      // With no port chosen the serial check fails before its prompt (the port is set up
      // first), so its one box is the failure's.
      {"caixa de falha do cheque serial", 0, "Erro na impressão do cheque :", MODPRINT_FALSE, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Prepara(c.cheque);
    for (const bool proprio : {true, false})
      NaThreadNova([&] {
        SCOPED_TRACE(proprio ? "o próprio controle" : "outro controle");
        ModPrintC* cheque = ModPrint_Cria();
        ModPrintC* outro = ModPrint_Cria();
        ASSERT_NE(cheque, nullptr);
        ASSERT_NE(outro, nullptr);
        const int antes = Documentos("ImpChq");
        bool destruido = false;
        balcao.caixas.clear();
        balcao.aoMostrar = [&](const std::string& texto) {
          if (texto.rfind(c.caixa, 0) != 0 || destruido) return;
          ModPrint_Destroi(proprio ? cheque : outro);
          destruido = true;
        };
        const int16_t r =
            ModPrint_mSubImprimeCheque(cheque, "1234.56", "20270105", "7", "Salão Bela");
        balcao.aoMostrar = nullptr;
        EXPECT_TRUE(destruido);
        EXPECT_EQ(r, c.resultado) << ModPrint_UltimoErro() << testing::PrintToString(balcao.caixas);
        EXPECT_EQ(Documentos("ImpChq") - antes, c.chequesNaImpChq);
        // The thread's printer service is as the outer call left it: a new control prints a
        // card on the default printer.
        ModPrintC* novo = ModPrint_Cria();
        ASSERT_NE(novo, nullptr);
        EXPECT_EQ(ModPrint_mSubImprimeCarteirinha(novo, "123456", "Ana"), MODPRINT_TRUE)
            << ModPrint_UltimoErro();
        EXPECT_EQ(Documentos("Laser"), 1);
        fs::remove_all(impressoras / "Laser");
        fs::create_directories(impressoras / "Laser");
        ModPrint_Destroi(novo);
        ModPrint_Destroi(proprio ? outro : cheque);
      });
  }
}

}  // namespace
}  // namespace quorvelt::falhas
