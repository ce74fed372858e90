#include "adapters/store/ArmazemIni.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/Falha.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;

TEST(ArmazemIni, TextosVoltamExatamente) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  const std::pair<const char*, const char*> casos[] = {
      {"Comm", "9600,n,8,1"},
      {"Lista de Cheque", "2"},
      {"Vazio", ""},
      {"Aspas", "a \"b\" c"},
      {"Arroba", "@Variant(x)"},
      {"Igual", "a=b;c"},
      {"Acento", "Salão Ótimo"},
      {"Brancos", "  x  "},
      {"Barra", "a\\b/c"},
      // A digit after an escaped control character is not read as part of the escape.
      {"Controles",
       "\t1\x01"
       "2\x1f"
       "a\r\n\x7f"},
      {"Arrobas", "@@x"},
      {"Virgulas", ",,"},
      {"Chave/Com Barra", "v"},
      {"Porcento%20", "%41"},
      {"Ç ü", "x"},
  };
  {
    ArmazemIni a(arquivo);
    for (const auto& [k, v] : casos) a.Grava("Impressora", k, v);
  }
  ArmazemIni b(arquivo);
  for (const auto& [k, v] : casos) EXPECT_EQ(b.Le("Impressora", k, "?"), v) << k;
  EXPECT_EQ(b.Le("Impressora", "Falta", "padrao"), "padrao");
}

TEST(ArmazemIni, ArquivoEditadoAMaoSemAspas) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  fakes::GravaArquivo(arquivo, "[Impressora]\nComm=9600,n,8,1\nCaixinha=0\n[Salao]\nSerial=3\n");
  ArmazemIni a(arquivo);
  EXPECT_EQ(a.Le("Impressora", "Comm", ""), "9600,n,8,1");
  EXPECT_EQ(a.Le("Impressora", "Caixinha", ""), "0");
  EXPECT_EQ(a.Le("Salao", "Serial", ""), "3");
}

// Returns once the coarse clock file times come from has moved past the file's change time:
// an edit in the same instant as the last write would leave its times as they were.
void UmInstanteDepois(const std::string& arquivo) {
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  for (;;) {
    struct timespec agora {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &agora);
    if (agora.tv_sec > st.st_ctim.tv_sec ||
        (agora.tv_sec == st.st_ctim.tv_sec && agora.tv_nsec > st.st_ctim.tv_nsec))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A store read once is read again as soon as it changes, however it changed: another
// process's save (a new file renamed over it), an edit in place of the same length, a removal,
// a folder put in its place.
TEST(ArmazemIni, LeituraSeguinteVeOArquivoDeAgora) {
  struct Caso {
    const char* nome;
    void (*muda)(const std::string& arquivo);
    const char* esperado;
  };
  const Caso casos[] = {
      {"GravadoPorOutro", [](const std::string& f) { ArmazemIni(f).Grava("Salao", "Serial", "7"); },
       "7"},
      {"EditadoNoLugar",
       [](const std::string& f) {
         UmInstanteDepois(f);
         const int fd = ::open(f.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "[Salao]\nSerial=4\n", 17, 0), 17);
         ::close(fd);
       },
       "4"},
      {"Apagado", [](const std::string& f) { std::filesystem::remove(f); }, "padrao"},
      {"TrocadoPorPasta",
       [](const std::string& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
       },
       "padrao"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DirTemp d;
    const std::string arquivo = d / "q.ini";
    fakes::GravaArquivo(arquivo, "[Salao]\nSerial=3\n");
    ArmazemIni a(arquivo);
    ASSERT_EQ(a.Le("Salao", "Serial", "padrao"), "3");
    ASSERT_EQ(a.Le("Salao", "Serial", "padrao"), "3");
    c.muda(arquivo);
    EXPECT_EQ(a.Le("Salao", "Serial", "padrao"), c.esperado);
  }
}

// Files as earlier versions and hand edits left them read as they always did.
TEST(ArmazemIni, ArquivosJaGravadosLemIgual) {
  struct Caso {
    const char* arquivo;
    const char* secao;
    const char* chave;
    std::string esperado;
  };
  const Caso casos[] = {
      {"[Impressora]\nComm=\"9600,n,8,1\"\n", "Impressora", "Comm", "9600,n,8,1"},
      {"[Impressora]\nComm = 9600, n, 8 ,1 \n", "Impressora", "Comm", "9600,n,8,1"},
      {"[Impressora]\nLista%20de%20Cheque=2\n", "Impressora", "Lista de Cheque", "2"},
      {"[Impressora]\r\nCaixinha=0\r\nCheque=1\r\n", "Impressora", "Cheque", "1"},
      {"\xEF\xBB\xBF[Impressora]\nCaixinha=0\n", "Impressora", "Caixinha", "0"},
      {"[Salao]\nNome=a \\\"b\\\" c\n", "Salao", "Nome", "a \"b\" c"},
      {"[Salao]\nNome=\"  x  \"\n", "Salao", "Nome", "  x  "},
      {"[Salao]\nNome=@@Variant(x)\n", "Salao", "Nome", "@Variant(x)"},
      {"[Salao]\nNome=@ByteArray(abc)\n", "Salao", "Nome", "abc"},
      {"[Salao]\nNome=@Invalid()\n", "Salao", "Nome", ""},
      {"[Salao]\nNome=\\t1\\x1\\x31\\0\n", "Salao", "Nome",
       std::string("\t1\x01"
                   "1\0",
                   5)},
      {"[Salao]\nNome=1 ; nota\n", "Salao", "Nome", "1"},
      {"[Salao]\n; Nome=1\n", "Salao", "Nome", "(ausente)"},
      {"[Salao]\nNome=\"duas\nlinhas\"\n", "Salao", "Nome", "duas\nlinhas"},
      {"[Salao]\nNome=meia \\\n linha\n", "Salao", "Nome", "meia  linha"},
      {"[Sal%E3o]\n%U00E7=1\n", "Salão", "ç", "1"},
      {"[Salao]\nNome=1\nNome=2\n", "Salao", "Nome", "2"},
      {"[Portas]\nCOM1=/dev/ttyUSB0\n[Portas]\nLPT1=/dev/lp0\n", "Portas", "COM1", "/dev/ttyUSB0"},
      {"[Salao]\nlixo sem igual\nNome=1\n", "Salao", "Nome", "1"},
      // A key that is only a byte-order mark, outside any section.
      {"/\xEF\xBB\xBF==\n", "", "\xEF\xBB\xBF", "="},
  };
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  for (const Caso& c : casos) {
    fakes::GravaArquivo(arquivo, c.arquivo);
    ArmazemIni a(arquivo);
    EXPECT_EQ(a.Le(c.secao, c.chave, "(ausente)"), c.esperado) << c.arquivo;
    // Rewritten (another key saved), it still reads the same.
    a.Grava("Outra", "Chave", "1");
    EXPECT_EQ(ArmazemIni(arquivo).Le(c.secao, c.chave, "(ausente)"), c.esperado) << c.arquivo;
  }
}

// Sections and keys are found whatever their case; a new key keeps the spelling it was first
// written with, and of two spellings of one key the component's own is read.
TEST(ArmazemIni, NomesEmQualquerCaixa) {
  struct Caso {
    const char* nome;
    const char* antes;
    std::vector<std::array<const char*, 3>> gravacoes;
    const char* le;  // "Secao/Chave"
    const char* esperado;
    const char* depois;  // the whole file afterwards ("" when not checked)
  };
  const Caso casos[] = {
      {"GravaNaSecaoExistente",
       "[Impressora]\nCaixinha=1\n",
       {{"impressora", "caixinha", "0"}},
       "IMPRESSORA/CAIXINHA",
       "0",
       "[Impressora]\nCaixinha=0\n"},
      {"ChaveNovaNaSecaoExistente",
       "[Impressora]\nCaixinha=1\n",
       {{"IMPRESSORA", "Cheque", "1"}},
       "Impressora/cheque",
       "1",
       "[Impressora]\nCaixinha=1\nCheque=1\n"},
      {"PrimeiraGrafiaFica",
       "",
       {{"Impressora", "Caixinha", "1"}, {"IMPRESSORA", "CAIXINHA", "3"}},
       "Impressora/Caixinha",
       "3",
       "[Impressora]\nCaixinha=3\n"},
      {"DuasGrafiasLeAPropria",
       "[Impressora]\nCaixinha=1\n[impressora]\ncaixinha=0\n",
       {},
       "Impressora/Caixinha",
       "1",
       ""},
      {"DuasGrafiasLeAPropriaEmQualquerOrdem",
       "[impressora]\ncaixinha=0\n[Impressora]\nCaixinha=1\n",
       {},
       "Impressora/Caixinha",
       "1",
       ""},
      {"GravarMudaAsDuasGrafias",
       "[impressora]\ncaixinha=0\n[Impressora]\nCaixinha=1\n",
       {{"Impressora", "Caixinha", "2"}},
       "impressora/caixinha",
       "2",
       "[impressora]\ncaixinha=2\n\n[Impressora]\nCaixinha=2\n"},
      {"Acentos",
       "[Salão]\nNome=a\n",
       {{"SALÃO", "NOME", "b"}},
       "salão/nome",
       "b",
       "[Sal%E3o]\nNome=b\n"},
  };
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::GravaArquivo(arquivo, c.antes);
    ArmazemIni a(arquivo);
    for (const auto& [secao, chave, valor] : c.gravacoes) a.Grava(secao, chave, valor);
    const std::string le = c.le;
    const auto barra = le.find('/');
    EXPECT_EQ(a.Le(le.substr(0, barra), le.substr(barra + 1), "(ausente)"), c.esperado);
    if (*c.depois) {
      EXPECT_EQ(fakes::LeArquivo(arquivo), c.depois);
    }
  }
}

// The operator's hand edit in lower case changes the salon's key, the one start-up reads.
TEST(ArmazemIni, ConfigEmMinusculasMudaAChaveDoSalao) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", arquivo}};
  ASSERT_EQ(fakes::Modprint({"--sim", "ativo"}, env).status, 0);
  ASSERT_EQ(fakes::Modprint({"config", "impressora", "caixinha", "0"}, env).status, 0);
  const std::string texto = fakes::LeArquivo(arquivo);
  EXPECT_EQ(texto.find("[impressora]"), std::string::npos) << texto;
  EXPECT_NE(texto.find("[Impressora]\nCaixinha=0\n"), std::string::npos) << texto;
  EXPECT_EQ(fakes::Modprint({"config", "Impressora", "Caixinha"}, env).out, "0\n");
}

TEST(ArmazemIni, VariavelDeAmbienteEscolheOArquivo) {
  DirTemp d;
  const std::string arquivo = d / "outro.ini";
  setenv("QUORVELT_CONFIG", arquivo.c_str(), 1);
  {
    ArmazemIni a;
    a.Grava("Salao", "FlaCaixinha", "S");
    EXPECT_EQ(a.Arquivo(), arquivo);
  }
  unsetenv("QUORVELT_CONFIG");
  EXPECT_NE(fakes::LeArquivo(arquivo).find("FlaCaixinha=S"), std::string::npos);
}

// With no QUORVELT_CONFIG the store is the user's, under the XDG config folder: a relative
// XDG_CONFIG_HOME is ignored (the store never follows the working directory), and a home taken
// from the user's entry when HOME says none.
TEST(ArmazemIni, ArquivoPadraoNaPastaDeConfiguracaoDoUsuario) {
  const auto guarda = [](const char* v) {
    const char* x = std::getenv(v);
    return x ? std::optional<std::string>(x) : std::nullopt;
  };
  const std::optional<std::string> xdg = guarda("XDG_CONFIG_HOME"), home = guarda("HOME"),
                                   config = guarda("QUORVELT_CONFIG");
  passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  const std::string casaDoUsuario = pw->pw_dir;
  struct Caso {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    std::string arquivo;
  } casos[] = {
      {"/srv/cfg", "/home/ana", "/srv/cfg/Quorvelt/Quorvelt.ini"},
      {"cfg", "/home/ana", "/home/ana/.config/Quorvelt/Quorvelt.ini"},
      {nullptr, "/home/ana/", "/home/ana/.config/Quorvelt/Quorvelt.ini"},
      {nullptr, "ana", casaDoUsuario + "/.config/Quorvelt/Quorvelt.ini"},
      {nullptr, nullptr, casaDoUsuario + "/.config/Quorvelt/Quorvelt.ini"},
  };
  unsetenv("QUORVELT_CONFIG");
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "-") + " " + (c.home ? c.home : "-"));
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(ArmazemIni().Arquivo(), c.arquivo);
  }
  const auto repoe = [](const char* v, const std::optional<std::string>& x) {
    x ? setenv(v, x->c_str(), 1) : unsetenv(v);
  };
  repoe("XDG_CONFIG_HOME", xdg);
  repoe("HOME", home);
  repoe("QUORVELT_CONFIG", config);
}

TEST(ArmazemIni, FalhaAoGravarDeixaOArquivoInteiro) {
  if (geteuid() == 0) {
    // Root writes through permissions; a directory that cannot hold the temporary file does
    // the same job: make the store a path under a regular file.
    DirTemp d;
    fakes::GravaArquivo(d / "arquivo", "x");
    ArmazemIni a(d / "arquivo/q.ini");
    EXPECT_THROW(a.Grava("Salao", "Serial", "1"), Falha);
    EXPECT_EQ(fakes::LeArquivo(d / "arquivo"), "x");
    return;
  }
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  { ArmazemIni(arquivo).Grava("Salao", "Serial", "1"); }
  const std::string antes = fakes::LeArquivo(arquivo);
  chmod(d.path().c_str(), 0500);
  chmod(arquivo.c_str(), 0400);
  ArmazemIni a(arquivo);
  EXPECT_THROW(a.Grava("Salao", "Serial", "2"), Falha);
  chmod(d.path().c_str(), 0700);
  EXPECT_EQ(fakes::LeArquivo(arquivo), antes);
}

// Saved through a link, the store stays a link to the same file, with its owner, group and
// mode, also when root saves another user's store.
TEST(ArmazemIni, GravarPeloLinkMantemDonoModoEOLink) {
  DirTemp d;
  std::filesystem::create_directory(d / "real");
  std::filesystem::create_directory(d / "outra");
  const std::string real = d / "real/q.ini";
  const std::string link = d / "outra/q.ini";
  fakes::GravaArquivo(real, "[Salao]\nSerial=1\n");
  const bool root = geteuid() == 0;
  const uid_t dono = root ? 4321 : geteuid();
  const gid_t grupo = root ? 4322 : getegid();
  ASSERT_EQ(chown(real.c_str(), dono, grupo), 0);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink("../real/q.ini", link);
  ArmazemIni(link).GravaLote({{"Salao", "Serial", "2"}, {"Salao", "FlaCaixinha", "S"}});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, dono);
  EXPECT_EQ(st.st_gid, grupo);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(fakes::LeArquivo(real), "[Salao]\nSerial=2\nFlaCaixinha=S\n");
  // Nothing is left in the link's directory but the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "outra"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ArmazemIni, DoisProcessosGravandoNaoPerdemChave) {
  // In memory where there is such a file system: on a disk busy with other programs' writes
  // each save's flush can take seconds, and a saver queued behind several of them gives up
  // (a lock held too long, a case of its own); here only the merging of the savers is at stake.
  const std::string memoria = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
  DirTemp d(memoria);
  const std::string arquivo = d / "q.ini";
  // Half of the stations reach the store through a link in a directory of its own.
  DirTemp outra(memoria);
  const std::string link = outra / "q.ini";
  std::filesystem::create_symlink(arquivo, link);
  constexpr int kProcessos = 8, kChaves = 6;
  std::vector<std::thread> ts;
  for (int p = 0; p < kProcessos; ++p) {
    ts.emplace_back([&, p] {
      for (int k = 0; k < kChaves; ++k) {
        const std::string chave = "P" + std::to_string(p) + "K" + std::to_string(k);
        const auto s = fakes::Modprint({"config", "--nova", "Teste", chave, chave + "=valor"},
                                       {{"QUORVELT_CONFIG", p % 2 ? link : arquivo}});
        EXPECT_EQ(s.status, 0) << s.err;
      }
    });
  }
  for (auto& t : ts) t.join();
  ArmazemIni a(arquivo);
  for (int p = 0; p < kProcessos; ++p) {
    for (int k = 0; k < kChaves; ++k) {
      const std::string chave = "P" + std::to_string(p) + "K" + std::to_string(k);
      EXPECT_EQ(a.Le("Teste", chave, "perdida"), chave + "=valor");
    }
  }
  // Nothing but the store (and its lock) is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(d.path())) {
    const auto nome = e.path().filename().string();
    EXPECT_TRUE(nome == "q.ini" || nome == "q.ini.lock") << nome;
  }
}

// Savers queued on a slow disk keep landing their saves: a save waits past the bound for a lock
// that is making progress, and gives up only on one held with nothing landing.
TEST(ArmazemIni, TravaQueAvancaEsperaAlemDoLimite) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  fakes::GravaArquivo(arquivo, "[Salao]\nSerial=1\n");
  const int fd = open(d.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  // The other savers: a new file lands every 300 ms for 4.5 s, then the lock is let go.
  std::thread fila([&] {
    for (int i = 0; i < 15; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      fakes::GravaArquivo(d / "novo", "[Salao]\nSerial=1\nOutro" + std::to_string(i) + "=x\n");
      std::filesystem::rename(d / "novo", arquivo);
    }
    close(fd);
  });
  ArmazemIni a(arquivo);
  EXPECT_NO_THROW(a.Grava("Impressora", "Caixinha", "0"));
  fila.join();
  EXPECT_EQ(ArmazemIni(arquivo).Le("Impressora", "Caixinha", "perdida"), "0");
}

}  // namespace
}  // namespace quorvelt
