// Faults of the settings store file under the control's start-up and the dialog's save: a
// directory, a FIFO or a device where the file should be, a file that cannot be changed, damaged
// contents, a lock another program holds, and two stations saving at once. (One key per process
// through the host is in ArmazemIni_test.)

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "adapters/store/ArmazemIni.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "tests/falhas/BancadaReal.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

// What start-up loaded.
struct Carregado {
  std::int16_t caixa, cheque, serial, cart;
  std::string comm, fla;
  bool operator==(const Carregado&) const = default;
};

Carregado Atual() {
  return {gParImpCaixa, gParImpCheque, gSerial, gImprCart, gComm, gFlaCaixinha};
}

void PrintTo(const Carregado& c, std::ostream* os) {
  *os << "{" << c.caixa << "," << c.cheque << "," << c.serial << "," << c.cart << ",\"" << c.comm
      << "\",\"" << c.fla << "\"}";
}

const Carregado kPadrao{1, 0, 0, 1, "9600,n,8,1", "S"};  // the operator answers Yes
const std::string kBom =
    "[Impressora]\nCaixinha=0\nCheque=1\nComm=\"4800,e,7,2\"\n[Salao]\nSerial=2\nFlaCaixinha=N\n"
    "[ImpCart]\nTipo=3\n";
const Carregado kDoBom{0, 1, 2, 3, "4800,e,7,2", "N"};

enum class Estrago { Diretorio, Fifo, Dispositivo, Imutavel, Travado, Lixo, Truncado, Nulos };

struct Caso {
  const char* nome;
  Estrago estrago;
  Carregado esperado;
  bool gravavel;       // a save can change the file
  const char* motivo;  // what a failed save says after the file's name
};

// Another program holds the lock every saver of the store takes (on the file's directory).
class TravaAlheia {
 public:
  explicit TravaAlheia(const std::string& pasta)
      : fd_(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0) << pasta;
  }
  ~TravaAlheia() { close(fd_); }
  TravaAlheia(const TravaAlheia&) = delete;
  TravaAlheia& operator=(const TravaAlheia&) = delete;

 private:
  int fd_;
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class FalhaArmazem : public ::testing::TestWithParam<Caso> {};

// Start-up always works with what can be read; a save either lands or is a Falha that leaves
// the file as it was.
TEST_P(FalhaArmazem, InicioFuncionaESalvarFalhaSemEstragar) {
  const Caso& c = GetParam();
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  std::unique_ptr<falhas::Imutavel> imutavel;
  std::unique_ptr<LeitorPty> pty;
  std::unique_ptr<TravaAlheia> trava;
  switch (c.estrago) {
    case Estrago::Diretorio:
      fs::create_directory(arquivo);
      break;
    case Estrago::Fifo:
      ASSERT_EQ(mkfifo(arquivo.c_str(), 0600), 0);
      break;
    case Estrago::Dispositivo:  // a terminal that never sends a byte, reached through a link
      pty = std::make_unique<LeitorPty>(OpcoesLeitorPty().Pausada());
      fs::create_symlink(pty->Caminho(), arquivo);
      break;
    case Estrago::Travado:
      fakes::GravaArquivo(arquivo, kBom);
      trava = std::make_unique<TravaAlheia>(d.path());
      break;
    case Estrago::Imutavel:
      fakes::GravaArquivo(arquivo, kBom);
      imutavel = std::make_unique<falhas::Imutavel>(arquivo);
      if (!imutavel->ok()) {
        GTEST_SKIP() << "o sistema de arquivos do teste não tem o atributo imutável (chattr +i)";
      }
      break;
    case Estrago::Lixo: {
      std::string lixo;
      for (int i = 0; i < 4096; ++i) lixo += static_cast<char>((i * 7919 + 13) % 256);
      fakes::GravaArquivo(arquivo, lixo);
      break;
    }
    case Estrago::Truncado:
      fakes::GravaArquivo(arquivo, kBom.substr(0, kBom.find("[Salao]") + 9));
      break;
    case Estrago::Nulos: {
      static const char kNulos[] = "[Impressora]\nCaixinha=\0\0\0\nCheque=1\n";
      fakes::GravaArquivo(arquivo, std::string(kNulos, sizeof kNulos - 1) + std::string(64, '\0'));
      break;
    }
  }
  const std::string antes = fs::is_regular_file(arquivo) ? fakes::LeArquivo(arquivo) : "";

  fakes::Bancada b;
  ArmazemIni armazem(arquivo);
  Plataforma p{armazem,  b.impressoras, b.paralela,   b.operador, b.eventos,
               b.cursor, b.relogio,     b.localidade, b.dialogo,  b.plataforma.NovaSerial};
  std::unique_ptr<ModPrint> controle;
  ASSERT_NO_THROW(controle.reset(new ModPrint(ModPrintInterno::Cria(p))));
  EXPECT_EQ(Atual(), c.esperado);
  EXPECT_TRUE(controle->mActive());
  EXPECT_EQ(controle->mSubImpCaixinha(), c.esperado.fla == "S");

  // The dialog's save.
  gComm = "19200,n,8,1";
  if (c.gravavel) {
    EXPECT_NO_THROW(GravaConfiguracao(armazem));
    ArmazemIni releitura(arquivo);
    EXPECT_EQ(releitura.Le("Impressora", "Comm", "?"), "19200,n,8,1");
    EXPECT_EQ(releitura.Le("Impressora", "Caixinha", "?"), std::to_string(c.esperado.caixa));
    EXPECT_EQ(releitura.Le("Salao", "FlaCaixinha", "?"), c.esperado.fla);
  } else {
    try {
      GravaConfiguracao(armazem);
      ADD_FAILURE() << "gravou num armazém que não pode mudar";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kArmazem);
      EXPECT_EQ(f.descricao(),
                erro::Mensagem(erro::kArmazem) + ": " + arquivo + " (" + c.motivo + ")");
    }
    switch (c.estrago) {
      case Estrago::Diretorio:
        EXPECT_TRUE(fs::is_directory(arquivo));
        break;
      case Estrago::Fifo:
        EXPECT_TRUE(fs::is_fifo(arquivo));
        break;
      case Estrago::Dispositivo:
        EXPECT_EQ(fs::read_symlink(arquivo), pty->Caminho());
        EXPECT_EQ(pty->Le(1, std::chrono::milliseconds(0)), "")
            << "nothing was written to the device";
        break;
      default:
        EXPECT_EQ(fakes::LeArquivo(arquivo), antes);
    }
    // Nothing half-written is left beside it.
    for (const auto& e : fs::directory_iterator(d.path())) {
      const auto nome = e.path().filename().string();
      EXPECT_TRUE(nome == "quorvelt.ini" || nome == "quorvelt.ini.lock") << nome;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhaArmazem,
    ::testing::Values(
        Caso{"DiretorioNoLugarDoArquivo", Estrago::Diretorio, kPadrao, false,
             "é uma pasta, não um arquivo"},
        Caso{"Fifo", Estrago::Fifo, kPadrao, false, "não é um arquivo comum"},
        Caso{"Dispositivo", Estrago::Dispositivo, kPadrao, false, "não é um arquivo comum"},
        Caso{"SomenteLeitura", Estrago::Imutavel, kDoBom, false,
             "o arquivo está protegido contra alterações"},
        // Start-up finds every value stored and needs no lock; the save waits, then fails.
        Caso{"TravadoPorOutroPrograma", Estrago::Travado, kDoBom, false,
             "o arquivo está em uso por outro programa"},
        Caso{"BytesSemSentido", Estrago::Lixo, kPadrao, true, ""},
        // Cut inside [Salao]: what came before it still counts.
        Caso{"Truncado", Estrago::Truncado, {0, 1, 0, 1, "4800,e,7,2", "S"}, true, ""},
        // A type code of NULs is no number: its default stands in.
        Caso{"Nulos", Estrago::Nulos, {1, 1, 0, 1, "9600,n,8,1", "S"}, true, ""}),
    [](const auto& i) { return std::string(i.param.nome); });

// The seven keys of a dialog save, as two stations save them.
struct Salvamento {
  std::string fla, comm;
  std::int16_t serial, cheque, caixa, lista, cart;
};

std::map<std::string, std::string> Chaves(const Salvamento& s) {
  return {{"Salao/FlaCaixinha", s.fla},
          {"Salao/Serial", std::to_string(s.serial)},
          {"Impressora/Comm", s.comm},
          {"Impressora/Cheque", std::to_string(s.cheque)},
          {"Impressora/Caixinha", std::to_string(s.caixa)},
          {"Impressora/Lista de Cheque", std::to_string(s.lista)},
          {"ImpCart/Tipo", std::to_string(s.cart)}};
}

TEST(FalhaArmazemConcorrente, DuasEstacoesSalvandoOsSeteValoresAoMesmoTempo) {
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  const Salvamento estacoes[] = {{"S", "9600,n,8,1", 1, 0, 0, 0, 0},
                                 {"N", "4800,e,7,2", 3, 1, 1, 2, 3}};
  constexpr int kVezes = 15;
  std::vector<pid_t> filhos;
  for (const auto& s : estacoes) {
    const pid_t pid = fork();
    if (pid == 0) {
      int r = 0;
      try {
        ArmazemIni a(arquivo);
        gFlaCaixinha = s.fla;
        gComm = s.comm;
        gSerial = s.serial;
        gParImpCheque = s.cheque;
        gParImpCaixa = s.caixa;
        gParImpLisCheque = s.lista;
        gImprCart = s.cart;
        for (int i = 0; i < kVezes; ++i) GravaConfiguracao(a);
      } catch (...) {
        r = 1;
      }
      _exit(r);
    }
    filhos.push_back(pid);
  }
  // A third station reads meanwhile: every key it finds holds one of the written texts.
  const auto a = Chaves(estacoes[0]), b = Chaves(estacoes[1]);
  std::vector<int> status(filhos.size(), -1);
  for (int vivos = 2; vivos > 0;) {
    ArmazemIni leitor(arquivo);
    for (const auto& [k, v] : leitor.Tudo()) {
      EXPECT_TRUE(a.count(k) && (v == a.at(k) || v == b.at(k))) << k << "=" << v;
    }
    vivos = 0;
    for (std::size_t i = 0; i < filhos.size(); ++i) {
      if (status[i] == -1 && waitpid(filhos[i], &status[i], WNOHANG) != filhos[i]) status[i] = -1;
      vivos += status[i] == -1;
    }
  }
  for (int st : status) EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  ArmazemIni fim(arquivo);
  const auto tudo = fim.Tudo();
  ASSERT_EQ(tudo.size(), 7u);
  for (const auto& [k, v] : tudo) {
    EXPECT_TRUE(a.count(k) && (v == a.at(k) || v == b.at(k))) << k << "=" << v;
  }
  for (const auto& e : fs::directory_iterator(d.path())) {
    const auto nome = e.path().filename().string();
    EXPECT_TRUE(nome == "quorvelt.ini" || nome == "quorvelt.ini.lock") << nome;
  }
}

// Counts the saves that replaced the store: each is one new file renamed over it.
class Salvamentos {
 public:
  Salvamentos(const std::string& pasta, std::string nome)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), nome_(std::move(nome)) {
    EXPECT_GE(inotify_add_watch(fd_, pasta.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  }
  ~Salvamentos() { close(fd_); }
  Salvamentos(const Salvamentos&) = delete;
  Salvamentos& operator=(const Salvamentos&) = delete;
  // The saves since the last call.
  int Conta() {
    int n = 0;
    alignas(inotify_event) char buf[8192];
    for (ssize_t k; (k = read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + k;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        // A file written in place (not through a rename) counts as a save too.
        if (e->len && nome_ == e->name) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return n;
  }

 private:
  int fd_;
  std::string nome_;
};

struct Inicio {
  const char* nome;
  std::string conteudo;
  int salvamentos;  // by start-up: the write-back and, when asked, the answer
  Carregado esperado;
};

void PrintTo(const Inicio& c, std::ostream* os) {
  *os << c.nome;
}

class InicioGravaSoOQueMudou : public ::testing::TestWithParam<Inicio> {};

// Start-up writes a key back only when its stored text differs, all of them in one save; the
// dialog's seven keys are one save too, and none when nothing changed.
TEST_P(InicioGravaSoOQueMudou, UmSalvamentoOuNenhum) {
  const Inicio& c = GetParam();
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  if (!c.conteudo.empty()) fakes::GravaArquivo(arquivo, c.conteudo);
  Salvamentos salvos(d.path(), "quorvelt.ini");
  fakes::Bancada b;
  ArmazemIni armazem(arquivo);
  Plataforma p{armazem,  b.impressoras, b.paralela,   b.operador, b.eventos,
               b.cursor, b.relogio,     b.localidade, b.dialogo,  b.plataforma.NovaSerial};
  ModPrint controle = ModPrintInterno::Cria(p);
  EXPECT_EQ(salvos.Conta(), c.salvamentos);
  EXPECT_EQ(Atual(), c.esperado);
  if (c.salvamentos == 0) {
    EXPECT_EQ(fakes::LeArquivo(arquivo), c.conteudo);
  }
  ArmazemIni releitura(arquivo);
  EXPECT_EQ(releitura.Le("Impressora", "Caixinha", "?"), std::to_string(c.esperado.caixa));
  EXPECT_EQ(releitura.Le("Impressora", "Comm", "?"), c.esperado.comm);
  EXPECT_EQ(releitura.Le("ImpCart", "Tipo", "?"), std::to_string(c.esperado.cart));
  EXPECT_EQ(releitura.Le("Impressora", "Cheque", "?"), std::to_string(c.esperado.cheque));

  gParImpLisCheque = 2;
  GravaConfiguracao(armazem);
  EXPECT_EQ(salvos.Conta(), 1);
  GravaConfiguracao(armazem);
  EXPECT_EQ(salvos.Conta(), 0);
  gParImpLisCheque = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Armazem, InicioGravaSoOQueMudou,
    ::testing::Values(Inicio{"TudoGuardado", kBom, 0, kDoBom}, Inicio{"Vazio", "", 2, kPadrao},
                      // "01" reads as 1 and goes back as "1"; the missing line settings too.
                      Inicio{"DoisDiferentes",
                             "[Impressora]\nCaixinha=01\nCheque=1\n[Salao]\nFlaCaixinha=N\n"
                             "[ImpCart]\nTipo=3\n",
                             1,
                             {1, 1, 0, 3, "9600,n,8,1", "N"}}),
    [](const auto& i) { return std::string(i.param.nome); });

// Through the host: a store that is no regular file never holds the program. Start-up works
// with the defaults; reading or writing a key says why it cannot.
TEST(FalhaArmazemNoHost, FifoOuDispositivoRecusadosNaHora) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "terminal");
    fakes::DirTemp d;
    LeitorPty pty(OpcoesLeitorPty().Pausada());
    const std::string arquivo = fifo ? d / "quorvelt.ini" : pty.Caminho();
    if (fifo) {
      ASSERT_EQ(mkfifo(arquivo.c_str(), 0600), 0);
    }
    const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", arquivo}};
    // Start-up goes on with the defaults; `ativo` says the store cannot keep them.
    const auto ativo = fakes::Modprint({"--sim", "ativo"}, env);
    EXPECT_EQ(ativo.status, 1) << ativo.err;
    EXPECT_NE(ativo.err.find("modprint ativo: " + erro::Mensagem(erro::kArmazem) + ": " + arquivo +
                             " (não é um arquivo comum)"),
              std::string::npos)
        << ativo.err;
    for (const auto& args : {std::vector<std::string>{"config", "Salao", "Serial", "1"},
                             std::vector<std::string>{"config", "Salao", "Serial"},
                             std::vector<std::string>{"config"}}) {
      const auto s = fakes::Modprint(args, env);
      EXPECT_EQ(s.status, 1) << args.size();
      EXPECT_NE(s.err.find(arquivo + " (não é um arquivo comum)"), std::string::npos) << s.err;
    }
    if (fifo) {
      EXPECT_TRUE(fs::is_fifo(arquivo));
    }
    EXPECT_EQ(pty.Le(1, std::chrono::milliseconds(0)), "");
  }
}

// Through the host: a lock another program keeps is waited for a few seconds; then a save
// fails with the reason, and start-up goes on with what it read.
TEST(FalhaArmazemNoHost, TravaAlheiaNaoPrendeOPrograma) {
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  fakes::GravaArquivo(arquivo, "[Salao]\nFlaCaixinha=N\n[ImpCart]\nTipo=3\n");
  const std::string antes = fakes::LeArquivo(arquivo);
  const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", arquivo}};
  TravaAlheia trava(d.path());
  const auto salva = fakes::Modprint({"config", "Salao", "Serial", "3"}, env);
  EXPECT_EQ(salva.status, 1);
  EXPECT_NE(salva.err.find(arquivo + " (o arquivo está em uso por outro programa)"),
            std::string::npos)
      << salva.err;
  const auto ativo = fakes::Modprint({"ativo"}, env);
  EXPECT_EQ(ativo.status, 1) << ativo.err;
  EXPECT_NE(ativo.err.find(arquivo + " (o arquivo está em uso por outro programa)"),
            std::string::npos)
      << ativo.err;
  EXPECT_EQ(fakes::Modprint({"config", "ImpCart", "Tipo"}, env).out, "3\n");
  EXPECT_EQ(fakes::LeArquivo(arquivo), antes);
}

// Files beside the store that are neither the store nor its lock: a saver's copy left behind.
std::vector<std::string> Sobras(const std::string& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) {
    const auto nome = e.path().filename().string();
    if (nome != "quorvelt.ini" && nome != "quorvelt.ini.lock") r.push_back(nome);
  }
  return r;
}

// A store the salon's user may not write: read-only, or another user's in a folder anyone may
// write to (where a rename over it would succeed). Run as that user, a save fails with the
// reason and start-up goes on with what it read; the file keeps its bytes, mode and owner.
TEST(FalhaArmazemNoHost, ArquivoQueOUsuarioNaoPodeGravarFicaComoEra) {
  if (!falhas::TrocaDeUsuario())
    GTEST_SKIP() << "precisa de root e de setpriv para trocar de usuário";
  constexpr uid_t kUsuario = falhas::kUsuarioComum, kOutro = 4321;
  struct Dono {
    const char* nome;
    uid_t donoPasta;
    mode_t modoPasta;
    uid_t donoArquivo;
    mode_t modoArquivo;
    const char* motivo;  // "" when the save lands
  };
  const Dono casos[] = {
      {"SomenteLeituraDoProprioUsuario", kUsuario, 0755, kUsuario, 0444,
       "o arquivo está marcado como somente leitura"},
      {"DeOutroUsuarioNaPastaDoUsuario", kUsuario, 0755, kOutro, 0644,
       "o arquivo é de outro usuário, e este não pode alterá-lo"},
      {"DeOutroUsuarioNumaPastaAberta", 0, 0777, kOutro, 0644,
       "o arquivo é de outro usuário, e este não pode alterá-lo"},
      {"DeOutroUsuarioSomenteLeitura", 0, 0777, kOutro, 0444,
       "o arquivo é de outro usuário, e este não pode alterá-lo"},
      // The same user's writable store is saved, and stays the user's with its mode.
      {"DoProprioUsuario", kUsuario, 0755, kUsuario, 0640, ""},
  };
  // Start-up reads "01" and writes "1" back: it has one save to make.
  const std::string conteudo =
      "[Impressora]\nCaixinha=01\nCheque=1\n[Salao]\nFlaCaixinha=N\n[ImpCart]\nTipo=3\n";
  for (const Dono& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::DirTemp d;
    ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
    const std::string pasta = d / "salao";
    const std::string arquivo = pasta + "/quorvelt.ini";
    fs::create_directory(pasta);
    fakes::GravaArquivo(arquivo, conteudo);
    ASSERT_EQ(chown(arquivo.c_str(), c.donoArquivo, c.donoArquivo), 0);
    ASSERT_EQ(chmod(arquivo.c_str(), c.modoArquivo), 0);
    ASSERT_EQ(chown(pasta.c_str(), c.donoPasta, c.donoPasta), 0);
    ASSERT_EQ(chmod(pasta.c_str(), c.modoPasta), 0);
    const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", arquivo}};

    // Start-up goes on with what it read; `ativo` says the store would not take the write-back.
    const auto ativo = falhas::ModprintComo(kUsuario, {"ativo"}, env);
    EXPECT_EQ(ativo.status, *c.motivo ? 1 : 0) << ativo.err;
    if (*c.motivo) {
      EXPECT_NE(ativo.err.find(arquivo + " (" + c.motivo + ")"), std::string::npos) << ativo.err;
    }
    const auto salva = falhas::ModprintComo(kUsuario, {"config", "Salao", "Serial", "3"}, env);
    struct stat st {};
    ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.donoArquivo);
    EXPECT_EQ(st.st_gid, c.donoArquivo);
    EXPECT_EQ(st.st_mode & 07777, c.modoArquivo);
    if (*c.motivo) {
      EXPECT_EQ(salva.status, 1);
      EXPECT_NE(
          salva.err.find(erro::Mensagem(erro::kArmazem) + ": " + arquivo + " (" + c.motivo + ")"),
          std::string::npos)
          << salva.err;
      EXPECT_EQ(fakes::LeArquivo(arquivo), conteudo);
    } else {
      EXPECT_EQ(salva.status, 0) << salva.err;
      ArmazemIni lido(arquivo);
      EXPECT_EQ(lido.Le("Salao", "Serial", "?"), "3");
      EXPECT_EQ(lido.Le("Impressora", "Caixinha", "?"), "1");
    }
    EXPECT_EQ(Sobras(pasta), std::vector<std::string>{});
  }
}

// Savers killed in the middle of their saves, round after round: what they left is removed
// by the next save, which finds the store whole.
TEST(FalhaArmazemConcorrente, SalvadoresMortosNoMeioNaoDeixamCopias) {
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  fakes::GravaArquivo(arquivo, kBom);
  constexpr int kSalvadores = 4;
  std::size_t deixadas = 0;  // copies found after a round, the most
  for (int rodada = 0; rodada < 300 && (rodada < 20 || deixadas == 0); ++rodada) {
    std::vector<pid_t> filhos;
    for (int s = 0; s < kSalvadores; ++s) {
      const pid_t pid = fork();
      if (pid == 0) {
        try {
          ArmazemIni a(arquivo);
          // Each save changes a value, so each one writes a new file.
          for (int i = 0;; ++i) {
            gFlaCaixinha = "N";
            gParImpCaixa = 0;
            gParImpCheque = 1;
            gParImpLisCheque = 0;
            gImprCart = 3;
            gSerial = static_cast<std::int16_t>(i % 4);
            gComm = i % 2 ? "4800,e,7,2" : "9600,n,8,1";
            GravaConfiguracao(a);
          }
        } catch (...) {
        }
        _exit(1);
      }
      filhos.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + (rodada * 7) % 40));
    for (const pid_t pid : filhos) kill(pid, SIGKILL);
    for (const pid_t pid : filhos) waitpid(pid, nullptr, 0);
    deixadas = std::max(deixadas, Sobras(d.path()).size());
  }
  ASSERT_GT(deixadas, 0u) << "nenhum salvador foi morto no meio de um salvamento";

  ArmazemIni armazem(arquivo);
  armazem.Grava("Salao", "Nome", "Bela");
  EXPECT_EQ(Sobras(d.path()), std::vector<std::string>{});
  const std::map<std::string, std::set<std::string>> validos{
      {"Impressora/Caixinha", {"0"}},
      {"Impressora/Cheque", {"1"}},
      {"Impressora/Comm", {"4800,e,7,2", "9600,n,8,1"}},
      {"Impressora/Lista de Cheque", {"0"}},
      {"Salao/Serial", {"0", "1", "2", "3"}},
      {"Salao/FlaCaixinha", {"N"}},
      {"ImpCart/Tipo", {"3"}},
      {"Salao/Nome", {"Bela"}}};
  std::set<std::string> vistas;
  for (const auto& [k, v] : armazem.Tudo()) {
    ASSERT_TRUE(validos.count(k)) << k;
    EXPECT_TRUE(validos.at(k).count(v)) << k << "=" << v;
    vistas.insert(k);
  }
  EXPECT_EQ(vistas.size(), validos.size());
}

// Threads and descriptors of this process.
std::size_t Entradas(const char* pasta) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(pasta), {}));
}

// Start-up after start-up against a lock another program keeps: each gives up its save after
// the wait and goes on, and the process keeps at most one thread (and its descriptor) waiting
// for that lock, which goes once the lock is let go.
TEST(FalhaArmazemNoHost, EsperasQueDesistemNaoAcumulamThreads) {
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  const std::string conteudo =
      "[Impressora]\nCaixinha=01\nCheque=1\n[Salao]\nFlaCaixinha=N\n[ImpCart]\nTipo=3\n";
  fakes::GravaArquivo(arquivo, conteudo);
  const std::size_t threads = Entradas("/proc/self/task"), fds = Entradas("/proc/self/fd");
  {
    TravaAlheia trava(d.path());
    const std::size_t fdsComTrava = Entradas("/proc/self/fd");
    for (int i = 0; i < 3; ++i) {
      fakes::Bancada b;
      ArmazemIni armazem(arquivo);
      Plataforma p{armazem,  b.impressoras, b.paralela,   b.operador, b.eventos,
                   b.cursor, b.relogio,     b.localidade, b.dialogo,  b.plataforma.NovaSerial};
      ModPrint controle = ModPrintInterno::Cria(p);
      EXPECT_TRUE(controle.mActive());
      EXPECT_EQ(gParImpCaixa, 1);
      EXPECT_LE(Entradas("/proc/self/task"), threads + 1) << "depois do início " << i;
      EXPECT_LE(Entradas("/proc/self/fd"), fdsComTrava + 1) << "depois do início " << i;
    }
    EXPECT_EQ(fakes::LeArquivo(arquivo), conteudo);
  }
  // The waiting thread gets the lock, finds no save waiting for it and lets it go.
  for (int i = 0; i < 500 && Entradas("/proc/self/task") > threads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Entradas("/proc/self/task"), threads);
  EXPECT_EQ(Entradas("/proc/self/fd"), fds);
  ArmazemIni(arquivo).Grava("Salao", "Serial", "2");
  EXPECT_EQ(ArmazemIni(arquivo).Le("Salao", "Serial", "?"), "2");
}

}  // namespace
}  // namespace quorvelt
