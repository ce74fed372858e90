// Faults of devices on the network under `modprint caixinha`: a device that talks back without
// end (raw bytes, Telnet NOPs, Telnet requests whose answers it never reads) and a device server
// that takes the data slowly, behind socket buffers and a TCP window that hide its progress for
// many seconds. The call ends as the rules say, with bounded memory, and a slow device gets the
// whole batch, once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Erros.h"
#include "tests/adapters/Respondente.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Loopback.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;
using fakes::DirTemp;

// The most resident memory a flooded call may reach: the program's own few megabytes and a
// generous margin, far below what an unbounded input buffer reaches in the first second.
constexpr long kMemoriaMaximaKb = 64 * 1024;

// A batch larger than what the slow devices below hold in their buffers.
constexpr int kSlips = 30;

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253, kNop = 241;

// A device server speaking the Telnet COM-PORT-OPTION, scripted: it takes the option, confirms
// every line setting as asked, keeps the data (0xFF unescaped) at a pace, and then, as told,
// floods NOPs; or, from the start, floods requests and never reads, so the answers pile up
// whatever the batch's size.
class Servidor2217 {
 public:
  struct Jeito {
    double bytesPorSegundo = 0;  // 0: reads as fast as the bytes come
    std::size_t nops = 0;        // NOPs sent once the line is set, as fast as they are taken
    std::size_t pedidos = 0;     // requests (DO of an unknown option) sent, with no more reading
    int bufferRecepcao = 0;
  };
  explicit Servidor2217(Jeito jeito) : jeito_(jeito) {
    const fakes::Escuta e = fakes::EscutaNoLoopback(4, jeito_.bufferRecepcao);
    escuta_ = e.fd;
    porta_ = e.porta;
    fio_ = std::thread([this] { Atende(); });
  }
  ~Servidor2217() {
    parar_ = true;
    if (fio_.joinable()) fio_.join();
    ::close(escuta_);
  }
  std::string Endereco() const { return "rfc2217://127.0.0.1:" + std::to_string(porta_); }
  std::string Dados() {
    std::lock_guard g(m_);
    return dados_;
  }
  // From now on it reads as fast as the bytes come.
  void Acelera() { acelerado_ = true; }

 private:
  void Atende() {
    int c = -1;
    while (!parar_ && c < 0) {
      pollfd p{escuta_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) c = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (c < 0) return;
    const auto inicio = std::chrono::steady_clock::now();
    std::size_t lidos = 0, enviados = 0;
    std::string saida;
    bool linhaPronta = false;
    const std::string nops = [] {
      std::string s;
      for (int i = 0; i < 8192; ++i) s += {static_cast<char>(kIac), static_cast<char>(kNop)};
      return s;
    }();
    const std::string pedidos = [] {
      std::string s;
      for (int i = 0; i < 8192; ++i)
        s += {static_cast<char>(kIac), static_cast<char>(kDo), static_cast<char>(99)};
      return s;
    }();
    while (!parar_) {
      const bool calado = jeito_.pedidos > 0;
      const bool inunda = (linhaPronta || calado) && (jeito_.nops > 0 || jeito_.pedidos > 0) &&
                          enviados < jeito_.nops + jeito_.pedidos;
      if (saida.empty() && inunda) saida = jeito_.nops > 0 ? nops : pedidos;
      std::size_t quer = 65536;
      if (jeito_.bytesPorSegundo > 0 && linhaPronta && !acelerado_) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        const auto devido = static_cast<std::size_t>(jeito_.bytesPorSegundo * t);
        quer = devido > lidos ? std::min(quer, devido - lidos) : 0;
      }
      if (calado) quer = 0;
      pollfd p{c, static_cast<short>((quer > 0 ? POLLIN : 0) | (saida.empty() ? 0 : POLLOUT)), 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      if (p.revents & POLLOUT) {
        const ssize_t k = ::send(c, saida.data(), saida.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0) {
          saida.erase(0, static_cast<std::size_t>(k));
          if (linhaPronta || calado) enviados += static_cast<std::size_t>(k);
        }
      }
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      const ssize_t k = ::recv(c, buf, quer, MSG_DONTWAIT);
      if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (k < 0) continue;
      lidos += static_cast<std::size_t>(k);
      Le(std::string_view(buf, static_cast<std::size_t>(k)), saida, linhaPronta);
    }
    ::close(c);
  }
  // The client's bytes: data kept, the option taken, each setting confirmed as asked.
  void Le(std::string_view bytes, std::string& saida, bool& linhaPronta) {
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      switch (estado_) {
        case 0:
          if (b == kIac) {
            estado_ = 1;
          } else {
            std::lock_guard g(m_);
            dados_ += ch;
          }
          break;
        case 1:
          if (b == kIac) {
            std::lock_guard g(m_);
            dados_ += ch;
            estado_ = 0;
          } else if (b == kSb) {
            sb_.clear();
            estado_ = 3;
          } else if (b >= kWill) {
            comando_ = b;
            estado_ = 2;
          } else {
            estado_ = 0;
          }
          break;
        case 2:
          if (comando_ == kWill && b == 44) saida += {char(kIac), char(kDo), char(44)};
          estado_ = 0;
          break;
        case 3:
          if (b == kIac) {
            estado_ = 4;
          } else {
            sb_ += ch;
          }
          break;
        case 4:
          if (b == kSe) {
            if (sb_.size() >= 2 && static_cast<unsigned char>(sb_[0]) == 44) {
              std::string r = sb_;
              r[1] = static_cast<char>(static_cast<unsigned char>(r[1]) + 100);
              saida += std::string{char(kIac), char(kSb)} + r + std::string{char(kIac), char(kSe)};
              if (static_cast<unsigned char>(sb_[1]) == 5) linhaPronta = true;
            }
            estado_ = 0;
          } else {
            sb_ += ch;
            estado_ = 3;
          }
          break;
      }
    }
  }

  Jeito jeito_;
  int escuta_ = -1;
  std::uint16_t porta_ = 0;
  int estado_ = 0;
  unsigned char comando_ = 0;
  std::string sb_;
  std::mutex m_;
  std::string dados_;
  std::atomic<bool> parar_{false}, acelerado_{false};
  std::thread fio_;
};

// What `ler` gives once nothing more has come for a while.
std::string Quieto(const std::function<std::string()>& ler) {
  std::string antes = ler();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(100ms);
    std::string agora = ler();
    if (agora.size() == antes.size() && i >= 3) break;
    antes = std::move(agora);
  }
  return antes;
}

class NaRede : public ::testing::Test {
 protected:
  void Configura(const std::string& secao, const std::string& chave, const std::string& valor) {
    ASSERT_EQ(fakes::Modprint({"config", secao, chave, valor}, env).status, 0);
  }
  // A batch of `slips` tip slips to COM1 at `endereco`, the line at `comm`.
  fakes::Saida Lote(const std::string& endereco, int slips, const std::string& comm) {
    Configura("Salao", "FlaCaixinha", "S");
    Configura("Salao", "Serial", "1");
    Configura("Impressora", "Caixinha", "0");
    Configura("Impressora", "Comm", comm);
    Configura("Portas", "COM1", endereco);
    std::vector<std::string> args{"caixinha"};
    for (int i = 0; i < slips; ++i) {
      for (const std::string& a : {std::string("Salão Bela"), std::to_string(1000 + i),
                                   std::string("12.50"), "Prof" + std::to_string(i)})
        args.push_back(a);
    }
    return fakes::Modprint(args, env);
  }
  DirTemp dir;
  // The sanitizer's quarantine of freed blocks is its own memory, not the program's.
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", dir / "q.ini"},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
      {"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                           ":quarantine_size_mb=4"}};
};

// Each slip of a batch, in order, once: the professional's name is on one line of it.
void LoteInteiro(const std::string& recebido, int slips) {
  std::size_t de = 0;
  for (int i = 0; i < slips; ++i) {
    const std::string nome = "Prof" + std::to_string(i) + " e sua equipe";
    const std::size_t em = recebido.find(nome, de);
    ASSERT_NE(em, std::string::npos) << "falta o slip " << i;
    de = em + nome.size();
  }
  EXPECT_EQ(recebido.find("Prof", de), std::string::npos) << "um slip saiu duas vezes";
}

// A device that sends back far more than it is sent: the batch goes whole and the host's memory
// stays within the input buffer's size.
TEST_F(NaRede, DispositivoQueInundaASocket) {
  teste::Respondente::Jeito jeito;
  jeito.bytesPorSegundo = 2000;
  jeito.bufferRecepcao = 8192;
  jeito.inunda = 512u << 20;
  teste::Respondente impressora(teste::Respondente::Meio::Tcp, jeito);
  const auto s = Lote(impressora.Endereco(), kSlips, "9600,n,8,1");
  impressora.Acelera();
  EXPECT_EQ(s.status, 0) << s.err;
  LoteInteiro(Quieto([&] { return impressora.Documento(); }), kSlips);
  EXPECT_GT(impressora.Inundados(), std::size_t{1} << 20);
  EXPECT_LT(s.memoriaKb, kMemoriaMaximaKb);
  std::printf(
      "inundação socket: %zu MB enviados pelo dispositivo, %ld KB de memória, %.3f s de "
      "processador\n",
      impressora.Inundados() >> 20, s.memoriaKb, s.cpuSegundos);
}

// The Telnet session in constant memory, whatever the server sends; a server that asks and
// never reads the answers is given up on with the reason.
TEST_F(NaRede, ServidorRfc2217QueInunda) {
  struct Caso {
    const char* nome;
    Servidor2217::Jeito jeito;
    int status;
    int numero;  // of the failure told, 0 for none
    const char* trecho;
  };
  const Caso casos[] = {
      {"NOPs", {.bytesPorSegundo = 2000, .nops = 512u << 20, .bufferRecepcao = 8192}, 0, 0, ""},
      {"pedidos sem ler as respostas",
       {.pedidos = 512u << 20},
       1,
       erro::kEstadoInvalido,
       "não lê as respostas"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Servidor2217 servidor(c.jeito);
    const auto s = Lote(servidor.Endereco(), kSlips, "9600,n,8,1");
    servidor.Acelera();
    EXPECT_EQ(s.status, c.status) << s.err;
    EXPECT_NE(s.err.find(c.trecho), std::string::npos) << s.err;
    if (c.numero != 0) {
      EXPECT_NE(s.err.find(erro::Mensagem(c.numero)), std::string::npos) << s.err;
    }
    if (c.status == 0) LoteInteiro(Quieto([&] { return servidor.Dados(); }), kSlips);
    EXPECT_LT(s.memoriaKb, kMemoriaMaximaKb);
    std::printf("inundação rfc2217 (%s): %ld KB de memória, %.3f s de processador\n", c.nome,
                s.memoriaKb, s.cpuSegundos);
  }
}

// A device server that takes the batch at its line's pace behind its own buffers: its window
// opens again only after many seconds, each time a large part of its buffer was printed. The
// batch goes whole, and nothing twice. One that never reads fails the call in the time a few
// spans without progress take, not in its buffer's line time (minutes for 300 slips).
struct Ritmo {
  const char* nome;
  bool rfc2217;
  double bytesPorSegundo;
  const char* comm;
  int slips;
  int bufferRecepcao;
  bool parado = false;  // the device never reads: the call fails with 8021
};
// The case's name as its value in the test list, so the list names it the same in every run.
void PrintTo(const Ritmo& r, std::ostream* os) {
  *os << r.nome;
}

class DispositivoLento : public NaRede, public ::testing::WithParamInterface<Ritmo> {};

TEST_P(DispositivoLento, LoteMaiorQueOsBuffersSaiInteiro) {
  const Ritmo& r = GetParam();
  std::string recebido;
  fakes::Saida s;
  // Once the call has ended, the device takes the rest at once: what it got is then all it
  // will ever get.
  if (r.rfc2217) {
    Servidor2217 servidor(
        {.bytesPorSegundo = r.bytesPorSegundo, .bufferRecepcao = r.bufferRecepcao});
    s = Lote(servidor.Endereco(), r.slips, r.comm);
    servidor.Acelera();
    recebido = Quieto([&] { return servidor.Dados(); });
  } else {
    teste::Respondente::Jeito jeito;
    jeito.bytesPorSegundo = r.bytesPorSegundo;
    jeito.bufferRecepcao = r.bufferRecepcao;
    jeito.parado = r.parado;
    teste::Respondente impressora(teste::Respondente::Meio::Tcp, jeito);
    s = Lote(impressora.Endereco(), r.slips, r.comm);
    impressora.Acelera();
    if (!r.parado) recebido = Quieto([&] { return impressora.Documento(); });
  }
  if (r.parado) {
    EXPECT_EQ(s.status, 1) << s.err;
    EXPECT_NE(s.err.find(erro::Mensagem(erro::kTempoEsgotado)), std::string::npos) << s.err;
    return;
  }
  EXPECT_EQ(s.status, 0) << s.err;
  LoteInteiro(recebido, r.slips);
}

INSTANTIATE_TEST_SUITE_P(
    Ritmos, DispositivoLento,
    ::testing::Values(Ritmo{"Socket960", false, 960, "9600,n,8,1", 30, 8192},
                      Ritmo{"Rfc2217a960", true, 960, "9600,n,8,1", 30, 8192},
                      Ritmo{"Socket100", false, 100, "1200,n,8,1", 8, 2048},
                      Ritmo{"Rfc2217a100", true, 100, "1200,n,8,1", 8, 2048},
                      Ritmo{"Socket200Em9600", false, 200, "9600,n,8,1", 30, 8192},
                      Ritmo{"Socket100Em1200", false, 100, "1200,n,8,1", 16, 8192},
                      Ritmo{"Socket200Em9600Buffer2K", false, 200, "9600,n,8,1", 12, 2048},
                      Ritmo{"SocketQueNuncaLe", false, 0, "9600,n,8,1", 300, 0, true}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt
