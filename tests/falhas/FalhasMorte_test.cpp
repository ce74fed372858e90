// The command line killed (SIGKILL) at a random moment of a document: a tip-slip batch on a
// serial printer (a pseudo-terminal), a serial check on a device server (a loopback socket), a
// tip-slip batch on a CUPS queue (a private cupsd) and a PPLA card on "LPT1:" (a network
// printer's raw port on loopback). After each kill: a document of which any byte reached the
// device has its row; no row says entregue or confirmado for a document not whole on the
// device; after the next start every row of the killed process is em-duvida or preparado
// (or entregue and whole, when the kill came after it); and a keyed check in doubt asks the
// operator before it prints again.
//
// QUORVELT_MORTES sets the runs of each document (default 25: 100 in all, the gate's share);
// QUORVELT_SEMENTE the random moments' seed (default fixed, so a failure can be replayed).
// scripts/mortes.sh runs many more, with a new seed each time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "adapters/diario/DiarioSqlite.h"
#include "tests/adapters/Impressoras.h"
#include "tests/cups/CupsdPrivado.h"
#include "tests/fakes/Loopback.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

extern char** environ;

namespace quorvelt::falhas {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using diario::Estado;
using Clock = std::chrono::steady_clock;

const std::string kModprint = std::string(QUORVELT_BUILD_DIR) + "/modprint";

int Numero(const char* variavel, int padrao) {
  const char* v = std::getenv(variavel);
  return v && *v ? std::atoi(v) : padrao;
}

// modprint started with `env` over this process's environment, its outputs in `saida`.
pid_t Inicia(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& saida) {
  std::map<std::string, std::string> todas;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    const auto igual = s.find('=');
    if (igual != std::string::npos) todas[s.substr(0, igual)] = s.substr(igual + 1);
  }
  for (const auto& [k, v] : env) todas[k] = v;
  std::vector<std::string> envTexto;
  for (const auto& [k, v] : todas) envTexto.push_back(k + "=" + v);
  std::vector<char*> envp, argv{const_cast<char*>(kModprint.c_str())};
  for (auto& e : envTexto) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copia = args;
  for (auto& a : copia) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, kModprint.c_str(), &acoes, nullptr, argv.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&acoes);
  return pid;
}

// Waits for `pid`; with `mata`, kills it (SIGKILL) after `depois` unless it ended first.
// Gives the wait status.
int Espera(pid_t pid, std::optional<std::chrono::microseconds> mata) {
  int status = 0;
  if (mata) {
    const auto fim = Clock::now() + *mata;
    while (Clock::now() < fim) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::min<Clock::duration>(200us, fim - Clock::now()));
    }
    kill(pid, SIGKILL);
  }
  waitpid(pid, &status, 0);
  return status;
}

// A network printer's raw port (or a serial device server in TCP-server mode) on loopback:
// each connection's bytes kept apart, read slowly so a document takes a while to go.
class Porta9100 {
 public:
  Porta9100() : escuta_(fakes::EscutaNoLoopback(8, 2048)) {
    fio_ = std::thread([this] { Laco(); });
  }
  ~Porta9100() {
    parar_ = true;
    fio_.join();
    ::close(escuta_.fd);
  }
  std::string Endereco() const { return "socket://127.0.0.1:" + std::to_string(escuta_.porta); }
  // Everything every connection sent since the last call, once all of them closed.
  std::string Tira() {
    for (auto fim = Clock::now() + 10s; Clock::now() < fim; std::this_thread::sleep_for(2ms)) {
      std::lock_guard<std::mutex> l(m_);
      if (abertas_ == 0) break;
    }
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(recebido_, {});
  }

 private:
  void Laco() {
    std::vector<pollfd> fds{{escuta_.fd, POLLIN, 0}};
    while (!parar_) {
      for (auto& f : fds) f.revents = 0;
      if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = ::accept4(escuta_.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          fds.push_back({c, POLLIN, 0});
          std::lock_guard<std::mutex> l(m_);
          ++abertas_;
        }
      }
      for (std::size_t i = 1; i < fds.size();) {
        if (fds[i].revents == 0) {
          ++i;
          continue;
        }
        // A few bytes at a time, so the document takes some milliseconds to go in.
        char b[24];
        const ssize_t n = ::read(fds[i].fd, b, sizeof b);
        if (n > 0) {
          std::lock_guard<std::mutex> l(m_);
          recebido_.append(b, static_cast<std::size_t>(n));
          ++i;
          std::this_thread::sleep_for(150us);
          continue;
        }
        ::close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<long>(i));
        std::lock_guard<std::mutex> l(m_);
        --abertas_;
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
  }

  fakes::Escuta escuta_;
  std::atomic<bool> parar_{false};
  std::thread fio_;
  std::mutex m_;
  std::string recebido_;
  int abertas_ = 0;
};

// A private cupsd with the raw queue "ImpCheque", stopped by its process id.
class Cupsd {
 public:
  Cupsd() : vars_(teste::IniciaCupsdPrivado("servidor")) {}
  ~Cupsd() {
    if (!Var("QUORVELT_TEST_CUPSD_PID").empty())
      teste::Encerra(std::stoi(Var("QUORVELT_TEST_CUPSD_PID")));
    if (!Var("QUORVELT_TEST_CUPS_DIR").empty()) teste::RemovePasta(Var("QUORVELT_TEST_CUPS_DIR"));
  }
  std::string Var(const std::string& n) const {
    const auto i = vars_.find(n);
    return i == vars_.end() ? std::string() : i->second;
  }
  bool ok() const { return !Var("QUORVELT_TEST_CUPS_SERVER").empty(); }
  // What came out of the job a row names ("ImpCheque-12: saiu"), waiting for its backend;
  // empty when nothing did.
  std::string DoTrabalho(const std::string& trabalho) {
    const std::string job = trabalho.substr(0, trabalho.find(':'));
    const fs::path p = fs::path(Var("QUORVELT_TEST_CUPS_CAPTURA")) / (job + ".bin");
    teste::Espera([&] { return fs::exists(p); }, std::chrono::seconds(20));
    return fs::exists(p) ? teste::LeArquivo(p) : std::string();
  }
  // The jobs that came out.
  std::size_t Trabalhos() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(Var("QUORVELT_TEST_CUPS_CAPTURA")))
      n += e.path().extension() == ".bin";
    return n;
  }

 private:
  std::map<std::string, std::string> vars_;
};

// A slip carries the minute it was printed: two runs' documents are the same but for digits.
std::string SemAlgarismos(std::string s) {
  for (char& c : s) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return s;
}

// One kind of document: how it is set up and printed, and what reached its device.
struct Documento {
  std::string nome;
  std::map<std::string, std::string> chaves;  // "Secao/Chave" → value, written to the store
  std::function<std::vector<std::string>(int vez)> args;
  std::function<std::string()> recebido;  // what the device got since the last call
  bool cheque = false;
  // Where the device's documents are known only by the server's job (CUPS): what came out of
  // the job a row names ("ImpCheque-12: saiu"), and how many jobs came out in all.
  std::function<std::string(const std::string& trabalho)> doTrabalho;
  std::function<std::size_t()> trabalhos;
};

class Mortes : public ::testing::Test {
 protected:
  void SetUp() override {
    runs_ = Numero("QUORVELT_MORTES", 25);
    sorteio_.seed(static_cast<unsigned>(Numero("QUORVELT_SEMENTE", 20270104)));
  }

  // Runs `d` once whole (its reference bytes and time), then `runs_` times killed at a moment
  // drawn between its start and a little past its end.
  void Roda(const Documento& d) {
    fakes::DirTemp dir;
    const std::string ini = dir / "q.ini";
    std::string texto;
    std::map<std::string, std::string> secoes;
    for (const auto& [k, v] : d.chaves)
      secoes[k.substr(0, k.find('/'))] += k.substr(k.find('/') + 1) + "=" + v + "\n";
    for (const auto& [s, corpo] : secoes) texto += "[" + s + "]\n" + corpo;
    fakes::GravaArquivo(ini, texto);
    const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", ini},
                                                 {"XDG_STATE_HOME", dir / "estado"},
                                                 {"DISPLAY", ""},
                                                 {"WAYLAND_DISPLAY", ""}};
    const std::string saida = dir / "saida.txt";
    const std::string arquivo = dir / "estado/quorvelt/diario.sqlite";

    const auto t0 = Clock::now();
    const int s0 = Espera(Inicia(d.args(0), env, saida), std::nullopt);
    const auto duracao = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    ASSERT_TRUE(WIFEXITED(s0) && WEXITSTATUS(s0) == 0) << d.nome << ": " << fakes::LeArquivo(saida);
    std::string inteiro = d.recebido();
    if (d.doTrabalho) {
      RegistrosSqlite r(arquivo);
      const auto primeira = r.Lista({std::nullopt, std::nullopt, 1});
      ASSERT_EQ(primeira.size(), 1u);
      inteiro = d.doTrabalho(primeira[0].trabalho);
    }
    ASSERT_FALSE(inteiro.empty()) << d.nome;
    std::size_t linhas = 1;

    std::uniform_int_distribution<long> momento(0, duracao.count() * 11 / 10);
    int mortos = 0, emDuvida = 0, perguntas = 0;
    for (int vez = 1; vez <= runs_; ++vez) {
      const long us = momento(sorteio_);
      const pid_t pid = Inicia(d.args(vez), env, saida);
      ASSERT_GT(pid, 0);
      const int status = Espera(pid, std::chrono::microseconds(us));
      const bool morto = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      mortos += morto;
      const std::string chegou = d.doTrabalho ? std::string() : d.recebido();
      const std::string onde =
          d.nome + ", vez " + std::to_string(vez) + ", morto após " + std::to_string(us) + " µs";
      if (!morto) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << onde << ": " << fakes::LeArquivo(saida);
      }
      // The next start: it reads the rows the dead process left on their way.
      const pid_t proxima = Inicia({"diario", "--limite", "1"}, env, saida);
      ASSERT_EQ(Espera(proxima, std::nullopt), 0) << onde << ": " << fakes::LeArquivo(saida);

      std::vector<diario::Documento> dele;
      {
        RegistrosSqlite r(arquivo);
        for (const auto& l : r.Lista({std::nullopt, std::nullopt, 20}))
          if (l.processo.pid == pid) dele.push_back(l);
      }
      if (!chegou.empty()) {
        EXPECT_EQ(dele.size(), 1u) << onde << ": bytes on the device and no row of its own";
      }
      EXPECT_LE(dele.size(), 1u) << onde;
      linhas += dele.size();
      for (const auto& l : dele) {
        const std::string noAparelho =
            d.doTrabalho && (l.estado == Estado::Entregue || l.estado == Estado::Confirmado)
                ? d.doTrabalho(l.trabalho)
                : chegou;
        const bool inteiroNoAparelho = SemAlgarismos(noAparelho) == SemAlgarismos(inteiro);
        switch (l.estado) {
          case Estado::Entregue:
          case Estado::Confirmado:
            EXPECT_TRUE(inteiroNoAparelho)
                << onde << ": " << diario::Nome(l.estado) << " with " << noAparelho.size() << " of "
                << inteiro.size() << " bytes on the device";
            break;
          case Estado::EmDuvida:
          case Estado::Preparado:
            EXPECT_TRUE(morto) << onde << ": " << diario::Nome(l.estado) << ", " << l.motivo;
            break;
          default:
            ADD_FAILURE() << onde << ": row left " << diario::Nome(l.estado) << " (" << l.motivo
                          << ")";
        }
        if (l.estado != Estado::EmDuvida) continue;
        ++emDuvida;
        // The key's retry in doubt asks first; answered No, it prints nothing.
        if (!d.cheque || perguntas >= 5) continue;
        ++perguntas;
        std::vector<std::string> denovo = d.args(vez);
        denovo.insert(denovo.begin(), "--nao");
        const pid_t r = Inicia(denovo, env, saida);
        EXPECT_EQ(Espera(r, std::nullopt), 0) << onde;
        const std::string out = fakes::LeArquivo(saida);
        EXPECT_NE(out.find("O cheque " + std::to_string(vez) + " pode ter saído às "),
                  std::string::npos)
            << onde << ": " << out;
        EXPECT_NE(out.find(". Imprimir de novo?"), std::string::npos) << out;
        EXPECT_EQ(d.recebido(), "") << onde << ": printed again without asking";
      }
    }
    // Every job that came out belongs to a row.
    if (d.trabalhos) {
      EXPECT_LE(d.trabalhos(), linhas) << d.nome;
    }
    std::cerr << d.nome << ": " << runs_ << " vezes, " << mortos << " mortos no meio, " << emDuvida
              << " em dúvida, " << perguntas << " perguntas; o documento inteiro em "
              << duracao.count() / 1000 << " ms\n";
  }

  int runs_ = 25;
  std::mt19937 sorteio_;
};

std::vector<std::string> Lote(int slips) {
  std::vector<std::string> a{"caixinha"};
  for (int i = 0; i < slips; ++i) {
    for (const char* s : {"Salão Bela Vista", "001", "15.50", "Márcia Aparecida"}) a.push_back(s);
  }
  return a;
}

TEST_F(Mortes, LoteDeCaixinhasNaPortaSerial) {
  LeitorPty pty(OpcoesLeitorPty().Cru().Ritmo(200'000));
  Documento d{"caixinhas na serial (pty)",
              {{"Salao/FlaCaixinha", "S"},
               {"Salao/Serial", "1"},
               {"Impressora/Caixinha", "0"},
               {"Portas/COM1", pty.Caminho()}},
              [](int) { return Lote(40); },
              [&] { return pty.Tira(0, 20ms, 2s); },
              false,
              nullptr,
              nullptr};
  Roda(d);
}

TEST_F(Mortes, ChequeNoServidorSerial) {
  Porta9100 servidor;
  Documento d{"cheque no servidor serial (socket)",
              {{"Salao/FlaCaixinha", "S"},
               {"Salao/Serial", "1"},
               {"Impressora/Cheque", "0"},
               {"Portas/COM1", servidor.Endereco()},
               {"Diario/Cheques", "S"}},
              [](int vez) {
                return std::vector<std::string>{"cheque", "1234.56", "20270104",
                                                std::to_string(vez), "Salão Bela Vista"};
              },
              [&] { return servidor.Tira(); },
              true,
              nullptr,
              nullptr};
  Roda(d);
}

TEST_F(Mortes, LoteDeCaixinhasNoCups) {
  if (std::system("command -v cupsd >/dev/null 2>&1") != 0 || geteuid() != 0)
    GTEST_SKIP() << "sem cupsd (ou não é root): o cupsd próprio não pode ser iniciado";
  Cupsd cupsd;
  ASSERT_TRUE(cupsd.ok()) << "o cupsd próprio não iniciou";
  Documento d{"caixinhas no CUPS",
              {{"Salao/FlaCaixinha", "S"}, {"Impressora/Caixinha", "1"}},
              [](int) { return Lote(40); },
              [] { return std::string(); },
              false,
              [&](const std::string& t) { return cupsd.DoTrabalho(t); },
              [&] { return cupsd.Trabalhos(); }};
  teste::UsaServidor(cupsd.Var("QUORVELT_TEST_CUPS_SERVER"));
  Roda(d);
}

TEST_F(Mortes, CarteirinhaPplaNaLpt1) {
  Porta9100 impressora;
  Documento d{
      "carteirinha PPLA na LPT1 (socket)",
      {{"Salao/FlaCaixinha", "S"}, {"ImpCart/Tipo", "2"}, {"Portas/LPT1", impressora.Endereco()}},
      [](int) {
        return std::vector<std::string>{"carteirinha", "000123", "Ana Maria"};
      },
      [&] { return impressora.Tira(); },
      false,
      nullptr,
      nullptr};
  Roda(d);
}

}  // namespace
}  // namespace quorvelt::falhas
