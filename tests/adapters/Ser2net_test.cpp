// A serial printer behind a real serial device server: ser2net on loopback in front of a
// pseudo-terminal, in raw TCP mode (socket://) and with the Telnet COM-PORT-OPTION
// (rfc2217://). The component's own output on a local port is the reference.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "adapters/ports/PortaCom.h"
#include "devices/EnviaSerial.h"
#include "devices/TestePortas.h"
#include "platform/Erros.h"
#include "tests/adapters/Ser2net.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Ouvinte.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;
using fakes::DirTemp;
using fakes::Modprint;
using teste::Ser2net;
using teste::Ser2netInstalado;
// The printer behind the server reads only when the test asks.
struct Pty : LeitorPty {
  Pty() : LeitorPty(OpcoesLeitorPty().Pausada()) {}
};

class ServidorSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Ser2netInstalado()) GTEST_SKIP() << "ser2net não está instalado (scripts/setup.sh)";
  }
  void Configura(const std::string& secao, const std::string& chave, const std::string& valor) {
    const auto s = Modprint({"config", secao, chave, valor}, env);
    ASSERT_EQ(s.status, 0) << s.err;
  }

  DirTemp dir;
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", dir / "q.ini"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"TZ", "UTC"}};
};

// The server takes the line from the port's settings, at the opening and when they change
// while it is open; every byte value goes through (0xFF escaped on the wire).
TEST_F(ServidorSerial, Rfc2217AplicaALinhaEPassaTodosOsBytes) {
  Pty pty;
  Ser2net servidor(dir, {{pty.Caminho(), true}});
  fakes::FakeArmazem armazem;
  armazem.valores[{"Portas", "COM1"}] = servidor.Endereco(0, "rfc2217");
  fakes::FakeOperador operador;
  fakes::FakeEventos eventos;
  PortaCom s(armazem);
  // A pty keeps the speed and the stop bits; its kernel side holds data size and parity at 8
  // and none whatever is asked, so the server's answers vouch for those.
  struct Caso {
    const char* settings;
    speed_t velocidade;
    bool duasParadas;
  };
  const std::vector<Caso> casos{
      {"9600,n,8,2", B9600, true},
      {"19200,e,7,1", B19200, false},
      {"2400,o,8,2", B2400, true},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const auto& c = casos[i];
    SCOPED_TRACE(c.settings);
    s.Settings(c.settings);
    if (i == 0) {
      s.CommPort(1);
      s.PortOpen(true);
    }
    const termios t = pty.Linha();
    EXPECT_EQ(cfgetospeed(&t), c.velocidade);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.duasParadas);
  }
  std::string texto, bytes;
  for (unsigned b = 1; b < 256; ++b) {
    if (b >= 0x80 && b < 0xA0) continue;  // Windows-1252's own letters there
    bytes += static_cast<char>(b);
    if (b < 0x80) {
      texto += static_cast<char>(b);
    } else {
      texto += static_cast<char>(0xC0 | (b >> 6));
      texto += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  EXPECT_TRUE(EnviaSerial(s, texto + texto, operador, eventos));
  s.PortOpen(false);
  EXPECT_TRUE(pty.Le(2 * bytes.size()) == bytes + bytes);
  EXPECT_TRUE(operador.textos.empty());
}

// The serial check printer behind the server, raw and with RFC 2217: the same bytes as on a
// local port, exactly.
TEST_F(ServidorSerial, ChequeChegaIgualAoDaPortaLocal) {
  Pty rfc, cru;
  Ser2net servidor(dir, {{rfc.Caminho(), true}, {cru.Caminho(), false}});
  Configura("Salao", "FlaCaixinha", "N");
  Configura("Salao", "Serial", "1");
  Configura("Impressora", "Comm", "9600,n,8,2");
  Configura("Impressora", "Cheque", "0");
  const auto cheque = [&](const std::string& com1) {
    Configura("Portas", "COM1", com1);
    const auto s = Modprint({"cheque", "2345678.91", "20250105", "77", "Salão Bela"}, env);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "Coloque o cheque na impressora, e após a impressão, pressione OK\n");
  };
  LeitorPty local;
  cheque(local.Caminho());
  const std::string esperado = local.Recebido();
  ASSERT_NE(esperado.find("Sal\xE3o Bela\n"), std::string::npos) << fakes::Visivel(esperado);
  cheque(servidor.Endereco(0, "rfc2217"));
  EXPECT_EQ(fakes::Visivel(rfc.Le(esperado.size())), fakes::Visivel(esperado));
  cheque(servidor.Endereco(1, "socket"));
  EXPECT_EQ(fakes::Visivel(cru.Le(esperado.size())), fakes::Visivel(esperado));
  EXPECT_EQ(rfc.Le(1, 100ms) + cru.Le(1, 100ms), "");
}

// The port test on a mixed map: two ports behind the server, one whose device server does not
// answer and one whose value is no address. Each present port receives the test text.
TEST_F(ServidorSerial, TestarComPortasNaRede) {
  Pty rfc, cru;
  Ser2net servidor(dir, {{rfc.Caminho(), true}, {cru.Caminho(), false}});
  Configura("Salao", "FlaCaixinha", "N");
  Configura("Impressora", "Comm", "9600,n,8,1");
  const std::string recusada = "socket://127.0.0.1:" + std::to_string(fakes::PortaLivre());
  Configura("Portas", "COM1", servidor.Endereco(0, "rfc2217"));
  Configura("Portas", "COM2", servidor.Endereco(1, "socket"));
  Configura("Portas", "COM3", recusada);
  // `config` would refuse the port number: a hand edit stores it.
  fakes::GravaAMao(dir / "q.ini", "Portas", "COM4", "socket://127.0.0.1:70000");
  const auto s = Modprint({"testar"}, env);
  EXPECT_EQ(s.status, 1) << s.err;
  EXPECT_EQ(rfc.Le(TextoTeste().size()), TextoTeste());
  EXPECT_EQ(cru.Le(TextoTeste().size()), TextoTeste());
  // After each failed port's box, the line that names its device and why.
  EXPECT_EQ(s.err,
            "Tecle OK para testar a porta : 1\nTecle OK para testar a porta : 2\n"
            "Tecle OK para testar a porta : 3\n" +
                erro::Mensagem(erro::kPortaInexistente) + "\nmodprint testar: COM3: " +
                erro::Mensagem(erro::kPortaInexistente) + " (" + recusada +
                ": conexão recusada (nada atende nesse endereço))\n"
                "Tecle OK para testar a porta : 4\n" +
                erro::Mensagem(erro::kPortaInvalida) +
                "\nmodprint testar: COM4: " + erro::Mensagem(erro::kPortaInvalida) +
                " (\"socket://127.0.0.1:70000\": porta de rede inválida (de 1 a 65535))\n");
}

// A tip-slip batch on a serial slip printer on the network: the same stream as on a local
// port (the time of day aside).
TEST_F(ServidorSerial, LoteDeCaixinhasNaRede) {
  Pty cru;
  Ser2net servidor(dir, {{cru.Caminho(), false}});
  fakes::Ouvinte ouvinte({.bytesPorSegundo = 960});
  Configura("Salao", "FlaCaixinha", "S");
  Configura("Salao", "Serial", "1");
  Configura("Impressora", "Comm", "9600,n,8,1");
  Configura("Impressora", "Caixinha", "0");
  const std::vector<std::string> lote{"Salão Bela", "0001", "12.50", "Ana",
                                      "Salão Bela", "0002", "7",     "Bia"};
  const auto caixinhas = [&](const std::string& com1) {
    Configura("Portas", "COM1", com1);
    std::vector<std::string> args{"caixinha"};
    args.insert(args.end(), lote.begin(), lote.end());
    const auto s = Modprint(args, env);
    EXPECT_EQ(s.status, 0) << s.err;
  };
  // The slips' time of day, "dd:dd:dd", as one mark.
  const auto semHora = [](std::string s) {
    const auto digito = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    for (std::size_t i = 0; i + 8 <= s.size(); ++i) {
      if (digito(i) && digito(i + 1) && s[i + 2] == ':' && digito(i + 3) && digito(i + 4) &&
          s[i + 5] == ':' && digito(i + 6) && digito(i + 7))
        s.replace(i, 8, "HH:MM:SS");
    }
    return s;
  };
  // The printer on the network has the whole batch once the connection closed: its size is
  // what the others are read up to, so a reader the machine left waiting is never cut short.
  caixinhas(ouvinte.Endereco());
  const auto docs = ouvinte.Documentos(1);
  ASSERT_EQ(docs.size(), 1u);
  const std::string& esperado = docs[0];
  ASSERT_NE(esperado.find("Bia"), std::string::npos) << fakes::Visivel(esperado);
  LeitorPty local;
  caixinhas(local.Caminho());
  EXPECT_EQ(semHora(local.Recebido(esperado.size())), semHora(esperado));
  caixinhas(servidor.Endereco(0, "socket"));
  EXPECT_EQ(semHora(cru.Le(esperado.size())), semHora(esperado));
}

}  // namespace
}  // namespace quorvelt
