// The byte trace on the real adapters: a serial port on a pty, a serial device server over
// RFC 2217 (ser2net), a file standing in for LPT1. What the trace says went and came is read
// back from its dump and compared with what the device really got and sent.

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "adapters/ports/PortaCom.h"
#include "adapters/ports/Rastro.h"
#include "adapters/ports/Transporte.h"
#include "tests/adapters/LeRastro.h"
#include "tests/adapters/Respondente.h"
#include "tests/adapters/Ser2net.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;
using fakes::DirTemp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The trace this process writes while a test runs, and no trace after it.
class Rastreando : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kVariavelRastro, arquivo.c_str(), 1);
    fakes::GravaArquivo(lpt1, "");  // LPT1 is never created: the file stands there
  }
  void TearDown() override { ::unsetenv(kVariavelRastro); }
  teste::Rastro Le() const {
    auto r = teste::LeRastro(fakes::LeArquivo(arquivo));
    EXPECT_EQ(r.falha, "");
    return r;
  }
  DirTemp dir;
  std::string arquivo = dir / "rastro.txt";
  std::string lpt1 = dir / "lpt1.bin";
};

TEST(Despejo, DezesseisBytesPorLinhaComHexETextoImprimivel) {
  struct Caso {
    std::string bytes;
    std::size_t inicio;
    const char* esperado;
  };
  const std::vector<Caso> casos{
      /* 0 */ {"", 0, ""},
      /* 1 */ {"A", 0, "  000000  41                                                |A|\n"},
      /* 2 */
      {std::string("\x10\x04\x01", 3), 0,
       "  000000  10 04 01                                          |...|\n"},
      /* 3: the ninth byte after the gap; a seventeenth opens a line */
      {"0123456789abcdef\xff", 0x1000,
       "  001000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
       "  001010  ff                                                |.|\n"},
      /* 4: DEL and controls are dots, never themselves */
      {"\x7f\x1b@\r\n", 0, "  000000  7f 1b 40 0d 0a                                    |..@..|\n"},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(Despejo(casos[i].bytes, casos[i].inicio), casos[i].esperado) << "caso " << i;
  }
}

TEST(TelnetEmPalavras, ComandosInteirosECortadosNaBorda) {
  struct Caso {
    std::string bytes;
    const char* esperado;
  };
  const std::vector<Caso> casos{
      /* 0 */ {std::string("\xff\xfb\x00\xff\xfd\x2c\xff\xfe\x03\xff\xfc\x07", 12),
               "WILL BINARY, DO COM-PORT-OPTION, DONT SUPPRESS-GO-AHEAD, WONT opção 7"},
      /* 1: a speed whose bytes hold a doubled 0xFF */
      {std::string("\xff\xfa\x2c\x01\x00\x00\xff\xff\xff\xff\xff\xf0", 12), "SET-BAUDRATE 65535"},
      /* 2: the server's answer and a notice */
      {std::string("\xff\xfa\x2c\x66\x07\xff\xf0\xff\xfa\x2c\x6b\x30\xff\xf0", 14),
       "SET-DATASIZE 7, NOTIFY-MODEMSTATE 48"},
      /* 3: cut inside a subnegotiation */
      {std::string("\xff\xfb\x2c\xff\xfa\x2c\x01\x00", 8), "WILL COM-PORT-OPTION, ..."},
      /* 4: a piece that starts inside a command */
      {std::string("\x2c\xff\xfd\x00", 4), "..."},
      /* 5: cut after IAC, and a lone IAC */
      {std::string("\xff\xfb", 2), "..."},
      {std::string("\xff", 1), "..."},
      /* 7: an unknown code of the option, and another command */
      {std::string("\xff\xfa\x2c\x63\xff\xf0\xff\xf1", 8), "comando 99, comando 241"},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(TelnetEmPalavras(casos[i].bytes), casos[i].esperado) << "caso " << i;
  }
}

// Every byte that went to the printer and came back is in the trace, in order, with the
// opening, the line and the closing; the file is its owner's alone.
TEST_F(Rastreando, PortaSerialNumPtyMostraCadaByteQueFoiEVeio) {
  teste::Respondente impressora(teste::Respondente::Meio::Pty, {});
  fakes::FakeArmazem armazem;
  armazem.valores[{"Portas", "COM2"}] = impressora.Endereco();
  PortaCom porta(armazem);
  porta.Settings("19200,e,7,1");
  porta.CommPort(2);
  porta.PortOpen(true);
  porta.Output("Salão ÿ\r\n");
  const auto resposta = porta.Pergunta(std::string_view("\x10\x04\x01", 3), 1, 2s);
  porta.PortOpen(false);
  ASSERT_TRUE(resposta.has_value());

  const auto r = Le();
  const auto textos = r.Textos("COM2");
  ASSERT_GE(textos.size(), 5u);
  EXPECT_EQ(textos.front(), "abre " + impressora.Endereco() + " (terminal)");
  EXPECT_EQ(textos[1], "aplica a linha 19200,e,7,1 ao terminal");
  EXPECT_EQ(textos.back(), "fechada");
  EXPECT_EQ(r.Bytes("COM2", "envia"), "Sal\xe3o \xff\r\n\x10\x04\x01");
  EXPECT_EQ(r.Bytes("COM2", "envia"), impressora.Documento() + "\x10\x04\x01");
  EXPECT_EQ(r.Bytes("COM2", "recebe"), *resposta);
  for (const auto& g : r.registros) EXPECT_EQ(g.pid, ::getpid());
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A trace left readable by others by its owner is closed to them before anything goes in.
TEST_F(Rastreando, ArquivoDoDonoLegivelPorOutrosFicaSoDoDono) {
  fakes::GravaArquivo(arquivo, "antes\n");
  ASSERT_EQ(::chmod(arquivo.c_str(), 0644), 0);
  {
    auto t = AbreTransporte(lpt1, UsoDaPorta::Paralela, "LPT1");
    t->Fecha(false);
  }
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // What was there stays: the trace only appends.
  EXPECT_THAT(fakes::LeArquivo(arquivo), StartsWith("antes\n"));
}

// A write larger than one record goes as several, each whole, the offsets following on.
TEST_F(Rastreando, PedacoGrandeViraVariosRegistrosInteiros) {
  std::string dados;
  for (int i = 0; i < 10000; ++i) dados += static_cast<char>(i * 7);
  auto t = AbreTransporte(lpt1, UsoDaPorta::Paralela, "LPT1");
  std::size_t feito = 0;
  while (feito < dados.size()) feito += t->Escreve(std::string_view(dados).substr(feito));
  t->Fecha(false);
  const auto r = Le();
  EXPECT_EQ(r.Bytes("LPT1", "envia"), dados);
  EXPECT_EQ(fakes::LeArquivo(lpt1), dados);
  std::vector<std::string> envios;
  for (const auto& g : r.registros)
    if (g.texto.rfind("envia", 0) == 0) envios.push_back(g.texto);
  EXPECT_THAT(envios, ElementsAre("envia 4096 bytes (parte 1 de 3, 10000 bytes)",
                                  "envia 4096 bytes (parte 2 de 3, 10000 bytes)",
                                  "envia 1808 bytes (parte 3 de 3, 10000 bytes)"));
}

// Without the variable the transport is the bare one: nothing is written anywhere.
TEST(RastroDesligado, SemAVariavelNadaEGravado) {
  ::unsetenv(kVariavelRastro);
  DirTemp dir;
  EXPECT_EQ(Rastro::Abre(), nullptr);
  fakes::GravaArquivo(dir / "lpt1.bin", "");
  auto t = AbreTransporte(dir / "lpt1.bin", UsoDaPorta::Paralela, "LPT1");
  EXPECT_EQ(t->Escreve("abc"), 3u);
  t->Fecha(false);
  EXPECT_EQ(fakes::LeArquivo(dir / "lpt1.bin"), "abc");
  // The one other thing that makes a trace: a support file's capture in force.
  CapturaRastro captura;
  EXPECT_NE(Rastro::Abre(), nullptr);
}

// Over RFC 2217 the trace shows the device's bytes as the device gets them (a data 0xFF once,
// not doubled as the wire carries it) and the Telnet commands apart, both ways.
TEST_F(Rastreando, Rfc2217MostraOsDadosDoAparelhoEOTelnetAParte) {
  if (!teste::Ser2netInstalado()) GTEST_SKIP() << "ser2net não está instalado (scripts/setup.sh)";
  LeitorPty pty;
  teste::Ser2net servidor(dir, {{pty.Caminho(), true}});
  fakes::FakeArmazem armazem;
  armazem.valores[{"Portas", "COM1"}] = servidor.Endereco(0, "rfc2217");
  const std::string documento = "ÿÿ Salão ÿ\r\n";
  {
    PortaCom porta(armazem);
    porta.Settings("9600,n,8,1");
    porta.CommPort(1);
    porta.PortOpen(true);
    porta.Output(documento);
    porta.PortOpen(false);
  }
  const std::string esperado = "\xff\xff Sal\xe3o \xff\r\n";
  EXPECT_EQ(pty.Recebido(esperado.size()), esperado);
  const auto r = Le();
  EXPECT_EQ(r.Bytes("COM1", "envia"), esperado);
  // Ours opens with IAC WILL BINARY; the server's answers to the line come back as Telnet.
  const std::string telnetEnviado = r.Bytes("COM1", "envia", true);
  const std::string telnetRecebido = r.Bytes("COM1", "recebe", true);
  EXPECT_THAT(telnetEnviado, StartsWith(std::string("\xff\xfb\x00", 3)));
  EXPECT_THAT(telnetRecebido, HasSubstr(std::string("\xff\xfa\x2c\x65", 4)));  // SET-BAUDRATE
  const auto textos = r.Textos("COM1");
  // The commands in words too: ours open the session (alone, or with our answers to what the
  // server said first), the server answers the line.
  EXPECT_THAT(textos, ::testing::Contains(::testing::AllOf(
                          StartsWith("envia "),
                          HasSubstr(" de Telnet: WILL BINARY, WILL COM-PORT-OPTION, DO BINARY"))));
  EXPECT_THAT(textos, ::testing::Contains(
                          ::testing::AllOf(StartsWith("recebe "), HasSubstr("SET-BAUDRATE 9600"))));
  EXPECT_THAT(textos, ::testing::Contains("pede ao servidor a linha 9600,n,8,1"));
  EXPECT_THAT(textos, ::testing::Contains("o servidor confirmou a linha 9600,n,8,1"));
}

}  // namespace
}  // namespace quorvelt
