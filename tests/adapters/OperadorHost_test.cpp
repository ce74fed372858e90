// The host answers the boxes: with an operator set for the thread, every box of the component
// (texts exactly, the exclamation as a flag, the start-up question) reaches it, and nothing goes
// to the message boxes or the console.

#include <gtest/gtest.h>

#include <quorvelt/ModPrintC.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "adapters/linux/Operadores.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

// What the host's user saw: "OK texto", "! texto" or "? texto".
struct Balcao {
  std::vector<std::string> caixas;
  int resposta = 1;
};

class OperadorGravado : public OperadorHost {
 public:
  Balcao b;
  void Mensagem(const std::string& texto, bool exclamacao) override {
    b.caixas.push_back((exclamacao ? "! " : "OK ") + texto);
  }
  bool Pergunta(const std::string& texto) override {
    b.caixas.push_back("? " + texto);
    return b.resposta != 0;
  }
};

void MensagemC(void* c, const char* texto, int exclamacao) {
  static_cast<Balcao*>(c)->caixas.push_back((exclamacao ? "! " : "OK ") + std::string(texto));
}
int PerguntaC(void* c, const char* texto) {
  static_cast<Balcao*>(c)->caixas.push_back("? " + std::string(texto));
  return static_cast<Balcao*>(c)->resposta;
}

class OperadorDoHostTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override { DefineOperador(nullptr); }
};

// Every kind of box, through the operator the platform uses, in C++ and in C.
TEST_F(OperadorDoHostTest, CadaCaixaChegaAoHostENadaAoConsole) {
  OperadorGravado cpp;
  Balcao c;
  const ModPrintOperador funcoes{&c, MensagemC, PerguntaC};
  struct Lado {
    const char* nome;
    std::function<void()> define;
    Balcao& visto;
  };
  for (const Lado& lado : {Lado{"C++", [&] { DefineOperador(&cpp); }, cpp.b},
                           Lado{"C", [&] { ModPrint_DefineOperador(&funcoes); }, c}}) {
    SCOPED_TRACE(lado.nome);
    lado.define();
    OperadorAuto operador;
    EXPECT_TRUE(operador.PodePerguntar()) << "no display and no terminal: the host answers";
    testing::internal::CaptureStderr();
    operador.Mensagem("Coloque o cheque na impressora, e após a impressão, pressione OK");
    operador.Exclamacao("Erro ao escrever na porta\n(/dev/ttyS0)");
    lado.visto.resposta = 1;
    EXPECT_TRUE(operador.Pergunta("Emite impressão de caixinha ?"));
    lado.visto.resposta = 0;
    EXPECT_FALSE(operador.Pergunta("Emite impressão de caixinha ?"));
    // Bytes that are no UTF-8 reach the host replaced, so any language can decode them.
    operador.Mensagem("Coloque o cheque numero [7\xFF] impressora, e pressione OK");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(lado.visto.caixas,
              (std::vector<std::string>{
                  "OK Coloque o cheque na impressora, e após a impressão, pressione OK",
                  "! Erro ao escrever na porta\n(/dev/ttyS0)", "? Emite impressão de caixinha ?",
                  "? Emite impressão de caixinha ?",
                  "OK Coloque o cheque numero [7\xEF\xBF\xBD] impressora, e pressione OK"}));
  }
}

TEST_F(OperadorDoHostTest, DeCadaThreadEVoltaAoPadrao) {
  OperadorGravado cpp;
  DefineOperador(&cpp);
  OperadorHost* noOutro = &cpp;
  std::thread([&] { noOutro = OperadorDaThread(); }).join();
  EXPECT_EQ(noOutro, nullptr) << "another thread's controls keep their own operator";
  EXPECT_EQ(OperadorDaThread(), &cpp);

  // The C structure is copied; NULL goes back to the default.
  Balcao c;
  ModPrintOperador funcoes{&c, MensagemC, PerguntaC};
  ModPrint_DefineOperador(&funcoes);
  funcoes.mensagem = nullptr;
  OperadorAuto().Mensagem("x");
  EXPECT_EQ(c.caixas, std::vector<std::string>{"OK x"});
  ModPrint_DefineOperador(nullptr);
  EXPECT_EQ(OperadorDaThread(), nullptr);
}

TEST_F(OperadorDoHostTest, EstruturaIncompletaRecusada) {
  OperadorGravado cpp;
  DefineOperador(&cpp);
  Balcao c;
  for (const ModPrintOperador& incompleto :
       {ModPrintOperador{&c, nullptr, PerguntaC}, ModPrintOperador{&c, MensagemC, nullptr}}) {
    ModPrint_DefineOperador(&incompleto);
    EXPECT_EQ(ModPrint_UltimoErroNumero(), erro::kValorInvalido);
    EXPECT_STREQ(ModPrint_UltimoErro(),
                 "Valor de propriedade inválido: o operador precisa das funções mensagem e "
                 "pergunta");
    EXPECT_EQ(OperadorDaThread(), &cpp) << "nothing changes";
  }
}

// A host with no screen and no terminal creates its control: the start-up question goes to the
// host, its answer is kept, and a check's prompt follows it.
TEST_F(OperadorDoHostTest, InicioSemTelaPerguntaAoHost) {
  fakes::DirTemp dir;
  const std::string imp = dir / "impressoras";
  std::filesystem::create_directories(imp + "/ImpChq");
  fakes::GravaArquivo(dir / "q.ini",
                      "[Sistema]\nImpressoras=" + imp + "\n[Impressora]\nCheque=1\n");
  setenv("QUORVELT_CONFIG", (dir / "q.ini").c_str(), 1);
  Balcao c;
  c.resposta = 0;
  const ModPrintOperador funcoes{&c, MensagemC, PerguntaC};
  ModPrint_DefineOperador(&funcoes);
  testing::internal::CaptureStderr();
  ModPrintC* controle = ModPrint_Cria();
  ASSERT_NE(controle, nullptr) << ModPrint_UltimoErro();
  EXPECT_EQ(ModPrint_mSubImpCaixinha(controle), MODPRINT_FALSE);
  EXPECT_EQ(ModPrint_mSubImprimeCheque(controle, "1", "20261224", "42", "Ana"), MODPRINT_TRUE)
      << ModPrint_UltimoErro();
  ModPrint_Destroi(controle);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(c.caixas, (std::vector<std::string>{
                          "? Emite impressão de caixinha ?",
                          "OK Coloque o cheque numero [42] impressora, e pressione OK"}));
  EXPECT_NE(fakes::LeArquivo(dir / "q.ini").find("FlaCaixinha=N"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(imp + "/ImpChq/0001.pdf"));
  unsetenv("QUORVELT_CONFIG");
}

}  // namespace
}  // namespace quorvelt
