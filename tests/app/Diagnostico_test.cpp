// modprint diagnostico on the real adapters: a serial device server over RFC 2217 (ser2net, and
// servers of the test's own that refuse the option, answer another line, or say nothing), and
// the support file's traced test exchange with a printer on a pty that speaks ESC/POS or not.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/Erros.h"
#include "tests/adapters/LeRastro.h"
#include "tests/adapters/Respondente.h"
#include "tests/adapters/Ser2net.h"
#include "tests/fakes/Loopback.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using ::testing::HasSubstr;
using ::testing::Not;

// A device server of the test's own on loopback: what it says when a connection comes, and
// what it answers once the client's line commands (the last, SET-CONTROL) have come.
class ServidorTelnet {
 public:
  ServidorTelnet(std::string aoConectar, std::string aposLinha)
      : aoConectar_(std::move(aoConectar)), aposLinha_(std::move(aposLinha)) {
    const fakes::Escuta e = fakes::EscutaNoLoopback(4);
    escuta_ = e.fd;
    if (e.porta == 0) return;
    porta_ = e.porta;
    fio_ = std::thread([this] { Atende(); });
  }
  ~ServidorTelnet() {
    parar_ = true;
    if (fio_.joinable()) fio_.join();
    ::close(escuta_);
  }
  std::string Endereco() const { return "rfc2217://127.0.0.1:" + std::to_string(porta_); }

 private:
  void Atende() {
    while (!parar_) {
      pollfd p{escuta_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Envia(c, aoConectar_);
      std::string lido;
      bool respondeu = false;
      while (!parar_) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t k = ::read(c, buf, sizeof buf);
        if (k <= 0) break;
        lido.append(buf, static_cast<std::size_t>(k));
        if (!respondeu && lido.find("\xff\xfa\x2c\x05") != std::string::npos) {
          respondeu = true;
          Envia(c, aposLinha_);
        }
      }
      ::close(c);
    }
  }
  static void Envia(int c, const std::string& s) {
    if (!s.empty()) [[maybe_unused]]
      const auto k = ::send(c, s.data(), s.size(), MSG_NOSIGNAL);
  }

  std::string aoConectar_, aposLinha_;
  int escuta_ = -1;
  std::uint16_t porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread fio_;
};

// The server's answer to one line command: IAC SB COM-PORT-OPTION (code + 100) value IAC SE.
std::string Resposta(int codigo, std::string valor) {
  return std::string("\xff\xfa\x2c", 3) + static_cast<char>(codigo + 100) + valor + "\xff\xf0";
}
const std::string kAceita("\xff\xfd\x2c", 3);  // IAC DO COM-PORT-OPTION

class Diagnostico : public ::testing::Test {
 protected:
  // Tip slips and checks on the serial port COM1 mapped to `com1`; folder printers, so no
  // print server is asked.
  void Loja(const std::string& com1, const std::string& estado = "nenhum",
            const std::string& comm = "9600,n,8,1") {
    std::filesystem::create_directories(dir / "impressoras/PDF");
    fakes::GravaArquivo(dir / "impressoras/default", "PDF");
    fakes::GravaArquivo(dir / "q.ini",
                        "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCaixinha=0\n"
                        "Cheque=0\nComm=\"" +
                            comm +
                            "\"\n[ImpCart]\nTipo=3\n[Portas]\n"
                            "COM1=" +
                            com1 + "\n[Estado]\nCOM1=" + estado +
                            "\n[Sistema]\nImpressoras=" + dir / "impressoras" + "\n");
  }
  fakes::Saida Roda(const std::vector<std::string>& args = {"diagnostico"}) {
    return fakes::Modprint(args, env);
  }

  DirTemp dir;
  std::map<std::string, std::string> env{{"QUORVELT_CONFIG", dir / "q.ini"},
                                         {"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"QUORVELT_RASTRO", ""},
                                         {"QT_QPA_PLATFORM", "offscreen"}};
};

// The line of the stored "Comm" is asked of the server as printing asks it; each way a server
// can fail to confirm it is a failing line that says what the server did, and its fix.
TEST_F(Diagnostico, Rfc2217SoEstaOkQuandoOServidorConfirmaALinha) {
  struct Caso {
    const char* nome;
    std::string aoConectar, aposLinha;
    std::string linha, conserto;
  };
  const std::string v9600("\x00\x00\x25\x80", 4), v4800("\x00\x00\x12\xc0", 4);
  const std::vector<Caso> casos{
      {"recusa a opção", std::string("\xff\xfe\x2c", 3), "",
       "[FALHA] {}: o servidor recusou a configuração da linha pela rede (RFC 2217)\n",
       "        conserto: ative a RFC 2217 no servidor serial (no ser2net: accepter "
       "telnet(rfc2217),tcp,PORTA) ou, se ele não a tem, ajuste nele a linha 9600,n,8,1 e use "
       "socket:// em Portas/COM1\n"},
      {"aplica outra linha", kAceita,
       Resposta(1, v4800) + Resposta(2, "\x08") + Resposta(3, "\x01") + Resposta(4, "\x01"),
       "[FALHA] {}: o servidor aplicou 4800,n,8,1 em vez de 9600,n,8,1\n",
       "        conserto: o aparelho do servidor não aceita 9600,n,8,1"},
      {"aceita e não confirma", kAceita, "",
       "[FALHA] {}: o servidor aceitou a RFC 2217, mas não confirmou a linha 9600,n,8,1 em 5 s\n",
       "        conserto: confira no registro do servidor serial"},
      {"não diz nada", "", "",
       "[FALHA] {}: o servidor não respondeu ao pedido de configuração da linha (RFC 2217) em 5 "
       "s\n",
       "        conserto: confira se o endereço é de um servidor serial com RFC 2217"},
      // A server that confirms the line it was asked is the one way to ok.
      {"confirma", kAceita,
       Resposta(1, v9600) + Resposta(2, "\x08") + Resposta(3, "\x01") + Resposta(4, "\x01"),
       "[ok]    {}: o servidor confirmou a linha 9600,n,8,1\n", ""},
  };
  for (const Caso& c : casos) {
    ServidorTelnet servidor(c.aoConectar, c.aposLinha);
    Loja(servidor.Endereco());
    const auto s = Roda();
    std::string linha = c.linha;
    linha.replace(linha.find("{}"), 2, "COM1 (" + servidor.Endereco() + ")");
    EXPECT_THAT(s.out, HasSubstr(linha + c.conserto)) << c.nome << "\n" << s.out << s.err;
  }
}

// A stored line that cannot be applied is said before any server is asked.
TEST_F(Diagnostico, Rfc2217ComLinhaGuardadaInvalidaDizQualEComoCorrigir) {
  ServidorTelnet servidor(kAceita, "");
  Loja(servidor.Endereco(), "nenhum", "9600,x,8,1");
  const auto s = Roda();
  EXPECT_THAT(s.out, HasSubstr("[FALHA] COM1 (" + servidor.Endereco() +
                               "): " + erro::Mensagem(erro::kValorInvalido) + " (\"9600,x,8,1\": "))
      << s.out << s.err;
  EXPECT_THAT(s.out, HasSubstr(")\n        conserto: corrija a linha em \"Configuração\""));
}

TEST_F(Diagnostico, Rfc2217ComSer2netConfirmaALinha) {
  if (!teste::Ser2netInstalado()) GTEST_SKIP() << "ser2net não está instalado (scripts/setup.sh)";
  teste::Respondente impressora(teste::Respondente::Meio::Pty, {});
  teste::Ser2net servidor(dir, {{impressora.Endereco(), true}});
  Loja(servidor.Endereco(0, "rfc2217"));
  const auto s = Roda();
  EXPECT_THAT(s.out, HasSubstr("[ok]    COM1 (" + servidor.Endereco(0, "rfc2217") +
                               "): o servidor confirmou a linha 9600,n,8,1\n"))
      << s.out << s.err;
  EXPECT_EQ(impressora.Documento(), "");
}

// The support file holds the trace of one harmless exchange: the status questions and their
// answers with a printer that speaks ESC/POS, only the opening and the line with any other;
// no byte of a document ever reaches the printer, and the file says which exchange was made.
TEST_F(Diagnostico, PacoteTrazORastroDeUmaTrocaInofensiva) {
  struct Caso {
    const char* estado;
    std::string diz;
    std::string enviados, recebidos;
  };
  const std::vector<Caso> casos{
      {"escpos",
       "aberta com a linha 9600,n,8,1 e perguntada DLE EOT 1, 2 e 4 (Estado/COM1 = escpos)",
       std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9), "\x12\x12\x12"},
      {"nenhum",
       "só aberta com a linha 9600,n,8,1; nada enviado à impressora (Estado/COM1 não é escpos)", "",
       ""},
  };
  for (const Caso& c : casos) {
    teste::Respondente impressora(teste::Respondente::Meio::Pty, {});
    Loja(impressora.Endereco(), c.estado);
    const auto s = Roda({"diagnostico", "--pacote", dir / "suporte.txt"});
    const std::string pacote = fakes::LeArquivo(dir / "suporte.txt");
    const auto troca = pacote.find("\n== troca de teste com as portas (rastro) ==\n");
    ASSERT_NE(troca, std::string::npos) << pacote;
    // After everything the file held before.
    EXPECT_LT(pacote.find("\n== impressoras ==\n"), troca);
    const std::string depois = pacote.substr(pacote.find('\n', troca + 1) + 1);
    EXPECT_THAT(depois, HasSubstr("COM1 (" + impressora.Endereco() + "): " + c.diz + "\n"))
        << c.estado;
    const auto r = teste::LeRastro(depois.substr(depois.find("\n\n") + 2));
    EXPECT_EQ(r.falha, "") << c.estado;
    const auto textos = r.Textos("COM1");
    ASSERT_FALSE(textos.empty()) << c.estado << "\n" << depois;
    EXPECT_EQ(textos.front(), "abre " + impressora.Endereco() + " (terminal)");
    EXPECT_THAT(textos, ::testing::Contains("aplica a linha 9600,n,8,1 ao terminal"));
    EXPECT_EQ(textos.back(), "fechada");
    EXPECT_EQ(r.Bytes("COM1", "envia"), c.enviados) << c.estado;
    EXPECT_EQ(r.Bytes("COM1", "recebe"), c.recebidos) << c.estado;
    EXPECT_EQ(impressora.Documento(), "") << c.estado;
    // Asked by the checklist's item, then in the traced exchange: only the questions.
    EXPECT_EQ(impressora.Perguntas(), 2 * static_cast<int>(c.enviados.size() / 3)) << c.estado;
    // The checklist on standard output has no trace in it.
    EXPECT_THAT(s.out, Not(HasSubstr("envia")));
  }
}

// The support file is its owner's alone and replaces what stands at its name: a link planted
// there (in a folder anyone may write to) is replaced, and the file it pointed at keeps its
// bytes; an older support file of the same name gives way to the new one. Keys whose names say
// they hold a secret, and the password of an address, stay out of it.
TEST_F(Diagnostico, PacoteNovoSoDoDonoSemSeguirLinksESemSegredos) {
  namespace fs = std::filesystem;
  Loja("/dev/null/nao-ha");
  fakes::GravaArquivo(dir / "q.ini",
                      fakes::LeArquivo(dir / "q.ini") +
                          "[Agente]\napiKey=chave-da-api\nAPI_KEY=outra-chave\nClientSecret=xyz\n"
                          "Endereco=mqtts://salao:senha-do-mqtt@127.0.0.1:8883/fila\n");
  const std::string alvo = dir / "alvo";
  struct Caso {
    const char* nome;
    std::function<void(const std::string&)> prepara;
  };
  const std::vector<Caso> casos{
      {"link plantado",
       [&](const std::string& p) {
         fakes::GravaArquivo(alvo, "intocado");
         ::chmod(alvo.c_str(), 0600);
         fs::create_symlink(alvo, p);
       }},
      {"pacote antigo legível por todos",
       [&](const std::string& p) {
         fakes::GravaArquivo(p, "antigo");
         ::chmod(p.c_str(), 0644);
       }},
      {"nome livre", [](const std::string&) {}},
  };
  fs::create_directories(dir / "publica");
  ::chmod((dir / "publica").c_str(), 01777);
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const std::string pacote = dir / ("publica/suporte" + std::to_string(i) + ".txt");
    casos[i].prepara(pacote);
    const auto s = Roda({"diagnostico", "--pacote", pacote});
    EXPECT_THAT(s.err, HasSubstr("pacote de suporte em " + pacote)) << casos[i].nome;
    struct stat st {};
    ASSERT_EQ(::lstat(pacote.c_str(), &st), 0) << casos[i].nome;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << casos[i].nome;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << casos[i].nome;
    const std::string texto = fakes::LeArquivo(pacote);
    EXPECT_THAT(texto, HasSubstr("== configurações ==")) << casos[i].nome;
    for (const char* segredo : {"chave-da-api", "outra-chave", "xyz", "senha-do-mqtt"})
      EXPECT_THAT(texto, Not(HasSubstr(segredo))) << casos[i].nome;
    EXPECT_THAT(texto, HasSubstr("Agente/apiKey = (omitido)"));
    EXPECT_THAT(texto, HasSubstr("mqtts://salao:(omitido)@127.0.0.1:8883/fila"));
  }
  EXPECT_EQ(fakes::LeArquivo(alvo), "intocado");
  // No hidden half-file is left beside it.
  for (const auto& e : fs::directory_iterator(dir / "publica"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace
}  // namespace quorvelt
