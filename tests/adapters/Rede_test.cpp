// Ports on the network: the address read from the device map, the Telnet COM-PORT-OPTION as
// bytes, and the serial and parallel adapters against a printer listening on loopback.

#include "adapters/ports/Rede.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/ports/PortaCom.h"
#include "adapters/ports/PortaLpt.h"
#include "devices/EnviaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Ouvinte.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;
using fakes::Ouvinte;

// The failure a call gives: its number and description (0 and "" when it gave none).
std::pair<int, std::string> FalhaDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const Falha& e) {
    return {e.numero(), e.descricao()};
  }
  return {0, {}};
}

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (const int b : v) s += static_cast<char>(b);
  return s;
}

TEST(EnderecoDeRede, LidoOuRecusadoComMotivo) {
  struct Caso {
    const char* valor;
    const char* motivo;  // "" when the value is good
    rede::Esquema esquema;
    const char* host;
    int porta;
  };
  const auto S = rede::Esquema::Socket;
  const auto R = rede::Esquema::Rfc2217;
  const std::vector<Caso> casos{
      // 0..5: good values
      {"socket://127.0.0.1:9100", "", S, "127.0.0.1", 9100},
      {"SOCKET://impressora-1.salao.lan:9100/", "", S, "impressora-1.salao.lan", 9100},
      {"rfc2217://[::1]:2217", "", R, "::1", 2217},
      {"rfc2217://10.0.0.7:1", "", R, "10.0.0.7", 1},
      {"socket://servidor:65535", "", S, "servidor", 65535},
      {"socket://a.b:7000", "", S, "a.b", 7000},
      // 6..: refused
      {"ftp://127.0.0.1:21", "esquema desconhecido", S, "", 0},
      {"://127.0.0.1:21", "esquema desconhecido", S, "", 0},
      {"socket://127.0.0.1", "falta a porta", S, "", 0},
      {"socket://127.0.0.1:", "falta a porta", S, "", 0},
      {"socket://:9100", "falta o endereço", S, "", 0},
      {"socket://", "falta o endereço", S, "", 0},
      {"socket://127.0.0.1:0", "porta de rede inválida", S, "", 0},
      {"socket://127.0.0.1:65536", "porta de rede inválida", S, "", 0},
      {"socket://127.0.0.1:99999999999999999999", "porta de rede inválida", S, "", 0},
      {"socket://127.0.0.1:-1", "porta de rede inválida", S, "", 0},
      {"socket://127.0.0.1:91a", "porta de rede inválida", S, "", 0},
      {"socket://127.0.0.1:9100/fila", "porta de rede inválida", S, "", 0},
      {"socket://300.1.2.3:9100", "endereço malformado", S, "", 0},
      {"socket://1.2.3:9100", "endereço malformado", S, "", 0},
      {"socket://nome_com_sublinhado:9100", "endereço malformado", S, "", 0},
      {"socket://a..b:9100", "endereço malformado", S, "", 0},
      {"socket://-a.b:9100", "endereço malformado", S, "", 0},
      {"socket://::1:9100", "endereço malformado", S, "", 0},
      {"socket://[::1:9100", "endereço malformado", S, "", 0},
      {"socket://[1.2.3.4]:9100", "endereço malformado", S, "", 0},
      {"socket://[::1]9100", "endereço malformado", S, "", 0},
      {"socket://host\n:9100", "endereço malformado", S, "", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_TRUE(rede::EDeRede(c.valor));
    std::string motivo;
    const rede::Endereco e = rede::LeEndereco(c.valor, motivo);
    if (*c.motivo == '\0') {
      EXPECT_EQ(motivo, "");
      EXPECT_EQ(e.esquema, c.esquema);
      EXPECT_EQ(e.host, c.host);
      EXPECT_EQ(e.porta, c.porta);
    } else {
      EXPECT_EQ(motivo.rfind(c.motivo, 0), 0u) << motivo;
    }
  }
  for (const char* caminho : {"/dev/ttyUSB0", "COM1", "/tmp/socket:9100", ""}) {
    EXPECT_FALSE(rede::EDeRede(caminho)) << caminho;
  }
}

// The names this process knows, so no name server is asked: the salon's printer is a listener
// on loopback, "impressora.invalid" does not exist, the name server of "fora.salao.lan" does not
// answer, and "lento.salao.lan" is never answered until the test ends.
class Nomes {
 public:
  Nomes() {
    perguntas_ = 0;
    solto_ = false;
    rede::DefineResolvedor(&Resolve);
  }
  ~Nomes() {
    {
      std::lock_guard<std::mutex> g(m_);
      solto_ = true;
    }
    cv_.notify_all();
    rede::DefineResolvedor(nullptr);
  }
  Nomes(const Nomes&) = delete;
  Nomes& operator=(const Nomes&) = delete;
  static int perguntas() { return perguntas_; }

 private:
  static int Resolve(const char* nome, const char* porta, const addrinfo* dica, addrinfo** lista) {
    ++perguntas_;
    const std::string n(nome);
    if (n == "impressora.salao.lan") {
      addrinfo numerica = *dica;
      numerica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
      return getaddrinfo("127.0.0.1", porta, &numerica, lista);
    }
    if (n == "fora.salao.lan") return EAI_AGAIN;
    if (n == "lento.salao.lan") {
      std::unique_lock<std::mutex> g(m_);
      cv_.wait(g, [] { return solto_; });
    }
    return EAI_NONAME;
  }
  static inline std::atomic<int> perguntas_{0};
  static inline std::mutex m_;
  static inline std::condition_variable cv_;
  static inline bool solto_ = false;
};

class SerialNaRede : public ::testing::Test {
 protected:
  Nomes nomes;
  fakes::FakeArmazem armazem;
  fakes::FakeOperador operador;
  fakes::FakeEventos eventos;

  void Mapeia(const std::string& valor) { armazem.valores[{"Portas", "COM1"}] = valor; }
  static void Abre(PortaCom& s, const std::string& settings = "9600,n,8,1") {
    s.Settings(settings);
    s.CommPort(1);
    s.PortOpen(true);
  }
};

// Every byte value, through the send routine, to a printer that reads at its own pace: the
// bytes arrive exactly, in one connection, and the closing waits until they have left.
TEST_F(SerialNaRede, SocketEntregaTudoNoRitmoDaImpressora) {
  Ouvinte impressora({.bytesPorSegundo = 40000, .bufferRecepcao = 4096});
  Mapeia(impressora.Endereco());
  std::string base;
  for (int i = 0; i < 20000; ++i) base += static_cast<char>('A' + i % 26);
  const std::string texto = base + "Salão\r\n";
  PortaCom s(armazem);
  Abre(s, "115200,n,8,1");
  s.Output(texto);
  EXPECT_GT(s.OutBufferCount(), 0);  // the printer has not taken it yet
  s.PortOpen(false);
  EXPECT_FALSE(s.PortOpen());

  Abre(s);
  EXPECT_TRUE(EnviaSerial(s, texto, operador, eventos));
  EXPECT_EQ(s.OutBufferCount(), 0);
  s.PortOpen(false);
  const auto docs = impressora.Documentos(2);
  ASSERT_EQ(docs.size(), 2u);
  const std::string esperado = base + "Sal\xE3o\r\n";
  EXPECT_TRUE(docs[0] == esperado) << docs[0].size();
  EXPECT_TRUE(docs[1] == esperado) << docs[1].size();
  EXPECT_TRUE(operador.textos.empty());
}

// A printer that takes the connection and then no byte: the closing gives up after the span
// without progress, reports it, and frees the port for the next job. What its system's buffer
// swallowed at once (over 100 KB, minutes of a 9600-baud line) is no progress of its device:
// the wait stays a few spans long whatever that buffer's size.
TEST_F(SerialNaRede, ImpressoraParadaEsgotaOTempoAoFechar) {
  for (const int buffer : {4096, 0}) {
    SCOPED_TRACE(buffer == 0 ? std::string("buffer do sistema") : std::to_string(buffer));
    Ouvinte impressora({.parado = true, .bufferRecepcao = buffer});
    Mapeia(impressora.Endereco());
    PortaCom s(armazem, 300ms);
    Abre(s);
    s.Output(std::string(4 << 20, 'p'));
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(FalhaDe([&] { s.PortOpen(false); }).first, erro::kTempoEsgotado);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s);
    EXPECT_FALSE(s.PortOpen());
    EXPECT_EQ(FalhaDe([&] { s.Output("x"); }).first, erro::kPortaFechada);
  }
}

// The printer's side drops the connection in the middle of a send: the failure names the
// address, told to the operator when a hand-over met it, passed on to the job when the wait
// did; the wait never reads a dead connection as drained.
TEST_F(SerialNaRede, ConexaoCortadaNoMeioDoEnvio) {
  Ouvinte impressora({.cortaApos = 3000});
  Mapeia(impressora.Endereco());
  PortaCom s(armazem);
  Abre(s);
  std::string texto;
  try {
    EXPECT_FALSE(EnviaSerial(s, std::string(1 << 20, 'c'), operador, eventos));
    ASSERT_EQ(operador.textos.size(), 1u);
    texto = operador.textos[0];
  } catch (const Falha& f) {
    EXPECT_TRUE(operador.textos.empty());
    texto = f.descricao();
  }
  EXPECT_EQ(texto.rfind(erro::Mensagem(erro::kFalhaEscrita), 0), 0u) << texto;
  EXPECT_NE(texto.find(impressora.Endereco()), std::string::npos) << texto;
  EXPECT_NO_THROW(s.PortOpen(false));
}

// Values that cannot name a device are refused before anything is opened, with the value
// quoted; a device that does not take the connection is named in the failure.
TEST_F(SerialNaRede, ValoresRuinsEConexaoRecusada) {
  Ouvinte impressora;
  const std::string p = std::to_string(impressora.porta());
  struct Caso {
    std::string valor;
    int numero;
    const char* trecho;
  };
  const std::vector<Caso> casos{
      {"ftp://127.0.0.1:" + p, erro::kPortaInvalida, "esquema desconhecido"},
      {"socket://127.0.0.1", erro::kPortaInvalida, "falta a porta"},
      {"socket://127.0.0.1:" + p + "0000", erro::kPortaInvalida, "porta de rede inválida"},
      {"socket://127.0.0.1:0", erro::kPortaInvalida, "porta de rede inválida"},
      {"rfc2217://127.0.0.1.1:" + p, erro::kPortaInvalida, "endereço malformado"},
      {"socket://impressora.invalid:" + p, erro::kPortaInvalida, "o nome não existe"},
      {"socket://fora.salao.lan:" + p, erro::kPortaInvalida, "o servidor de nomes não responde"},
      {"rfc2217://lento.salao.lan:" + p, erro::kPortaInvalida, "o nome não foi encontrado em 3 s"},
      {"socket://127.0.0.1:" + std::to_string(fakes::PortaLivre()), erro::kPortaInexistente,
       "conexão recusada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    Mapeia(c.valor);
    PortaCom s(armazem);
    s.CommPort(1);
    const auto [numero, texto] = FalhaDe([&] { s.PortOpen(true); });
    EXPECT_EQ(numero, c.numero);
    EXPECT_EQ(texto.rfind(erro::Mensagem(c.numero), 0), 0u) << texto;
    EXPECT_NE(texto.find(c.trecho), std::string::npos) << texto;
    const std::string citado = c.numero == erro::kPortaInvalida ? "\"" + c.valor + "\"" : c.valor;
    EXPECT_NE(texto.find(citado), std::string::npos) << texto;
    EXPECT_FALSE(s.PortOpen());
  }
  EXPECT_EQ(impressora.conexoes(), 0);
  // Each name was asked of this test, none of a name server; numbers are asked of nobody.
  EXPECT_EQ(Nomes::perguntas(), 3);
}

// A printer known by its name: the name is found (here by the test) and the bytes arrive.
TEST_F(SerialNaRede, NomeAchadoLevaAImpressora) {
  Ouvinte impressora;
  Mapeia("socket://impressora.salao.lan:" + std::to_string(impressora.porta()));
  PortaCom s(armazem);
  Abre(s);
  EXPECT_TRUE(EnviaSerial(s, "Sal\xC3\xA3o\r\n", operador, eventos));
  s.PortOpen(false);
  const auto docs = impressora.Documentos(1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0], "Sal\xE3o\r\n");
  EXPECT_EQ(Nomes::perguntas(), 1);
}

// A scripted RFC 2217 server: answers the client's opening with `resposta`, its first line
// settings with `respostaConfig`, and records what the client sends.
class ServidorRoteiro {
 public:
  explicit ServidorRoteiro(std::string resposta, std::string respostaConfig = {})
      : resposta_(std::move(resposta)), respostaConfig_(std::move(respostaConfig)) {
    fio_ = std::thread([this] {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um_, sizeof um_);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t n = sizeof a;
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      ::listen(fd, 1);
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
      porta_ = ntohs(a.sin_port);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) > 0) {
        const int c = ::accept(fd, nullptr, nullptr);
        ::send(c, resposta_.data(), resposta_.size(), MSG_NOSIGNAL);
        char buf[4096];
        for (;;) {
          pollfd q{c, POLLIN, 0};
          if (::poll(&q, 1, 10000) <= 0) break;
          const ssize_t k = ::recv(c, buf, sizeof buf, 0);
          if (k <= 0) break;
          recebido_.append(buf, static_cast<std::size_t>(k));
          if (!respostaConfig_.empty() && recebido_.find("\xFF\xFA") != std::string::npos) {
            ::send(c, respostaConfig_.data(), respostaConfig_.size(), MSG_NOSIGNAL);
            respostaConfig_.clear();
          }
        }
        ::close(c);
      }
      ::close(fd);
    });
    while (porta_ == 0) std::this_thread::sleep_for(1ms);
  }
  ~ServidorRoteiro() {
    if (fio_.joinable()) fio_.join();
  }
  std::string Endereco() const { return "rfc2217://127.0.0.1:" + std::to_string(porta_); }
  // Everything the client sent, once it closed the connection.
  std::string Recebido() {
    fio_.join();
    return recebido_;
  }

 private:
  const int um_ = 1;
  std::string resposta_, respostaConfig_;
  std::atomic<int> porta_{0};
  std::thread fio_;
  std::string recebido_;
};

// A server that agrees and confirms: the line goes out as asked, and data bytes 0xFF are
// doubled on the wire. One that refuses the option, or applies another line, is a failure of
// the opening that names the address.
TEST_F(SerialNaRede, Rfc2217ConfiguraALinhaEHonraAsRespostas) {
  const auto sb = [](int comando, std::initializer_list<int> valor) {
    std::string s = Bytes({0xFF, 0xFA, 44, comando});
    for (const int b : valor) s += static_cast<char>(b);
    return s + Bytes({0xFF, 0xF0});
  };
  const std::string aceita = Bytes({255, 253, 44, 255, 253, 0, 255, 251, 0});
  const std::string respostas9600 =
      sb(101, {0, 0, 0x25, 0x80}) + sb(102, {8}) + sb(103, {1}) + sb(104, {2}) + sb(105, {1});
  {
    ServidorRoteiro servidor(aceita, respostas9600);
    Mapeia(servidor.Endereco());
    PortaCom s(armazem);
    Abre(s, "9600,n,8,2");
    s.Output(Bytes({'a', 0xFF, 'b'}));  // U+00FF is 0xFF in Windows-1252
    s.Output("\xC3\xBF");
    s.PortOpen(false);
    EXPECT_EQ(servidor.Recebido(), Bytes({255, 251, 0, 255, 251, 44, 255, 253, 0}) +
                                       rfc2217::Configuracao(LeSettings("9600,n,8,2")) +
                                       Bytes({'a', '?', 'b', 0xFF, 0xFF}));
  }
  struct Caso {
    const char* nome;
    std::string resposta, respostaConfig;
    const char* trecho;
  };
  const std::vector<Caso> casos{
      {"recusa", Bytes({255, 254, 44}), "", "não aceita a configuração da linha"},
      {"outra velocidade", aceita,
       sb(101, {0, 0, 0x12, 0xC0}) + sb(102, {8}) + sb(103, {1}) + sb(104, {2}),
       "aplicou 4800,n,8,2 em vez de 9600,n,8,2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ServidorRoteiro servidor(c.resposta, c.respostaConfig);
    Mapeia(servidor.Endereco());
    PortaCom s(armazem);
    s.Settings("9600,n,8,2");
    s.CommPort(1);
    const auto [numero, texto] = FalhaDe([&] { s.PortOpen(true); });
    EXPECT_EQ(numero, erro::kEstadoInvalido);
    EXPECT_NE(texto.find(servidor.Endereco()), std::string::npos) << texto;
    EXPECT_NE(texto.find(c.trecho), std::string::npos) << texto;
    EXPECT_FALSE(s.PortOpen());
  }
}

class ParalelaNaRede : public ::testing::Test {
 protected:
  Nomes nomes;
  fakes::FakeArmazem armazem;
  void Mapeia(const std::string& valor) { armazem.valores[{"Portas", "LPT1"}] = valor; }
};

// A label printer on its raw port: the card arrives whole, and the closing waits for it.
TEST_F(ParalelaNaRede, CartaoInteiroNaPortaDaImpressora) {
  Ouvinte impressora({.bytesPorSegundo = 20000, .bufferRecepcao = 4096});
  Mapeia(impressora.Endereco());
  PortaLpt lpt(armazem);
  const std::string linha(1000, 'L');
  for (int vez = 0; vez < 2; ++vez) {
    lpt.Open("LPT1:");
    for (int i = 0; i < 20; ++i) lpt.Write(linha + "\r\n");
    lpt.Write("João\r\n");
    lpt.Close();
    EXPECT_FALSE(lpt.IsOpen());
  }
  const auto docs = impressora.Documentos(2);
  ASSERT_EQ(docs.size(), 2u);
  std::string esperado;
  for (int i = 0; i < 20; ++i) esperado += linha + "\r\n";
  esperado += "Jo\xE3o\r\n";
  EXPECT_TRUE(docs[0] == esperado) << docs[0].size();
  EXPECT_TRUE(docs[1] == esperado) << docs[1].size();
}

// A printer that stops taking data fails the card after the span without progress, and the
// closing that follows does not wait again.
TEST_F(ParalelaNaRede, ImpressoraParadaFalhaOCartao) {
  Ouvinte impressora({.parado = true, .bufferRecepcao = 4096});
  Mapeia(impressora.Endereco());
  PortaLpt lpt(armazem, 300ms);
  lpt.Open("LPT1:");
  const auto [numero, texto] = FalhaDe([&] { lpt.Write(std::string(8 << 20, 'e')); });
  EXPECT_EQ(numero, erro::kParalela);
  EXPECT_NE(texto.find("não recebe dados"), std::string::npos) << texto;
  EXPECT_NE(texto.find(impressora.Endereco()), std::string::npos) << texto;
  EXPECT_NO_THROW(lpt.Close());
  EXPECT_FALSE(lpt.IsOpen());
}

// The printer drops the connection in the middle of a card: the failure says so in words and
// names the address.
TEST_F(ParalelaNaRede, ConexaoCortadaNoMeioDoCartao) {
  Ouvinte impressora({.cortaApos = 3000});
  Mapeia(impressora.Endereco());
  PortaLpt lpt(armazem);
  lpt.Open("LPT1:");
  const auto [numero, texto] = FalhaDe([&] {
    for (int i = 0; i < 64; ++i) lpt.Write(std::string(1 << 16, 'c'));
  });
  EXPECT_EQ(numero, erro::kParalela);
  EXPECT_NE(texto.find(impressora.Endereco()), std::string::npos) << texto;
  EXPECT_EQ(texto.find("erro do sistema"), std::string::npos) << texto;
  EXPECT_NO_THROW(lpt.Close());
  EXPECT_FALSE(lpt.IsOpen());
}

TEST_F(ParalelaNaRede, ValoresRuinsEConexaoRecusada) {
  Ouvinte impressora;
  const std::string p = std::to_string(impressora.porta());
  struct Caso {
    std::string valor;
    const char* trecho;
  };
  const std::vector<Caso> casos{
      {"rfc2217://127.0.0.1:" + p, "só socket://"},
      {"socket://127.0.0.1:70000", "porta de rede inválida"},
      {"lpd://127.0.0.1:" + p, "esquema desconhecido"},
      {"socket://127.0.0.1:" + std::to_string(fakes::PortaLivre()), "conexão recusada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    Mapeia(c.valor);
    PortaLpt lpt(armazem);
    const auto [numero, texto] = FalhaDe([&] { lpt.Open("LPT1:"); });
    EXPECT_EQ(numero, erro::kParalela);
    EXPECT_NE(texto.find(c.trecho), std::string::npos) << texto;
    EXPECT_NE(texto.find(c.valor), std::string::npos) << texto;
    EXPECT_FALSE(lpt.IsOpen());
  }
  EXPECT_EQ(impressora.conexoes(), 0);
}

}  // namespace
}  // namespace quorvelt
