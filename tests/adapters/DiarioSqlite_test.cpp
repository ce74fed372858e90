// The journal's rows in SQLite: the file the user alone reads, every field back as written,
// one commit a write, the doors a damaged or unreachable journal closes, and the key's hold
// between threads.

#include "adapters/diario/DiarioSqlite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using diario::Documento;
using diario::Estado;
using fakes::DirTemp;
namespace fs = std::filesystem;

Documento Doc(const std::string& chave, Estado estado, std::int64_t quando) {
  Documento d;
  d.chave = chave;
  d.tipo = diario::Tipo::Cheque;
  d.aparelho = "COM1";
  d.endereco = "socket://127.0.0.1:9100";
  d.quando = quando;
  d.digesto = "0123456789abcdef";
  d.resumo = "cheque 000123";
  d.estado = estado;
  d.motivo = "";
  d.anterior = 3;
  d.processo = {"boot-x", 4242, 99};
  return d;
}

std::string Pragma(const std::string& arquivo, const std::string& pragma) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA " + pragma).c_str(), -1, &st, nullptr);
  std::string r;
  if (sqlite3_step(st) == SQLITE_ROW) r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return r;
}

TEST(DiarioSqlite, ArquivoDoUsuarioEmWal) {
  DirTemp dir;
  const std::string arquivo = dir / "estado/quorvelt/diario.sqlite";
  RegistrosSqlite r(arquivo);
  r.Insere(Doc("", Estado::Enviando, 1));
  struct stat st {};
  ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "estado/quorvelt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((arquivo + "-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Pragma(arquivo, "journal_mode"), "wal");
}

TEST(DiarioSqlite, LinhasDeVoltaComoGravadas) {
  DirTemp dir;
  RegistrosSqlite r(dir / "d.sqlite");
  const std::int64_t id = r.Insere(Doc("cheque-000123", Estado::Enviando, 1000));
  EXPECT_EQ(r.Commits(), 1u);
  r.Muda(id, Estado::Entregue, "", "ImpChq-7: saiu", 2000);
  EXPECT_EQ(r.Commits(), 2u);  // a document: its row and its last state
  const auto d = r.Le(id);
  ASSERT_TRUE(d);
  Documento esperado = Doc("cheque-000123", Estado::Entregue, 1000);
  EXPECT_EQ(d->id, id);
  EXPECT_EQ(d->chave, esperado.chave);
  EXPECT_EQ(d->tipo, esperado.tipo);
  EXPECT_EQ(d->aparelho, esperado.aparelho);
  EXPECT_EQ(d->endereco, esperado.endereco);
  EXPECT_EQ(d->quando, 1000);
  EXPECT_EQ(d->mudou, 2000);
  EXPECT_EQ(d->digesto, esperado.digesto);
  EXPECT_EQ(d->resumo, esperado.resumo);
  EXPECT_EQ(d->estado, Estado::Entregue);
  EXPECT_EQ(d->trabalho, "ImpChq-7: saiu");
  EXPECT_EQ(d->anterior, 3);
  EXPECT_EQ(d->processo, esperado.processo);
  // A later change without a reason keeps the reason and the job.
  r.Muda(id, Estado::EmDuvida, "a conexão caiu", "", 3000);
  r.Muda(id, Estado::Confirmado, "", "", 4000);
  EXPECT_EQ(r.Le(id)->motivo, "a conexão caiu");
  EXPECT_EQ(r.Le(id)->trabalho, "ImpChq-7: saiu");
  EXPECT_FALSE(r.Le(id + 1));
}

// The flushes SQLite asks of the disk: the default file system wrapped, every file's sync
// counted before it is done.
class ContaSyncs {
 public:
  ContaSyncs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "conta-syncs";
    vfs_.pAppData = this;
    vfs_.xOpen = [](sqlite3_vfs* v, sqlite3_filename nome, sqlite3_file* f, int flags, int* saida) {
      auto* self = static_cast<ContaSyncs*>(v->pAppData);
      const int rc = self->real_->xOpen(self->real_, nome, f, flags, saida);
      if (rc == SQLITE_OK && f->pMethods) f->pMethods = self->Metodos(f->pMethods);
      return rc;
    };
    sqlite3_vfs_register(&vfs_, 1);
    gAtual = this;
  }
  ~ContaSyncs() {
    sqlite3_vfs_unregister(&vfs_);
    gAtual = nullptr;
  }
  ContaSyncs(const ContaSyncs&) = delete;
  ContaSyncs& operator=(const ContaSyncs&) = delete;
  int syncs() const { return syncs_; }

 private:
  const sqlite3_io_methods* Metodos(const sqlite3_io_methods* original) {
    auto [it, novo] = copias_.try_emplace(original, *original);
    if (novo) {
      it->second.xSync = [](sqlite3_file* f, int flags) {
        ++gAtual->syncs_;
        return gAtual->Original(f->pMethods)->xSync(f, flags);
      };
    }
    return &it->second;
  }
  const sqlite3_io_methods* Original(const sqlite3_io_methods* copia) const {
    for (const auto& [original, c] : copias_) {
      if (&c == copia) return original;
    }
    return copia;
  }
  static inline ContaSyncs* gAtual = nullptr;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::map<const sqlite3_io_methods*, sqlite3_io_methods> copias_;
  int syncs_ = 0;
};

// A key's row is on the disk before the document's first byte (a power cut then cannot let it
// print twice); a row without a key and every later state cost no flush (a killed program loses
// none of them anyway), and the connection goes back to that after a key's row.
TEST(DiarioSqlite, SoALinhaDeUmaChaveEsperaODisco) {
  DirTemp dir;
  ContaSyncs conta;
  RegistrosSqlite r(dir / "d.sqlite");
  r.Insere(Doc("", Estado::Confirmado, 1));  // the WAL made before the count starts
  struct Caso {
    const char* chave;
    bool esperaODisco;
  };
  for (const Caso& c : {Caso{"", false}, Caso{"cheque-000123", true}, Caso{"", false},
                        Caso{"hospede-42", true}, Caso{"", false}}) {
    SCOPED_TRACE(std::string("chave '") + c.chave + "'");
    const int antes = conta.syncs();
    const std::int64_t id = r.Insere(Doc(c.chave, Estado::Enviando, 10));
    EXPECT_EQ(conta.syncs() > antes, c.esperaODisco);
    const int depois = conta.syncs();
    r.Muda(id, Estado::Entregue, "", "saiu", 20);
    EXPECT_EQ(conta.syncs(), depois);
  }
  EXPECT_EQ(r.Commits(), 11u);
  EXPECT_EQ(r.UltimoDaChave("hospede-42")->estado, Estado::Entregue);
}

// A long run of documents in one connection (a host that stays open): the WAL is folded back
// after a document's last state, never in the commit of the row before its first byte (that one
// waits at most for the WAL's new header), it stays bounded, and the host's closing leaves it
// empty for the next program, which would otherwise read all of it to open the journal.
TEST(DiarioSqlite, OWalSeDobraDepoisDoDocumentoENaoAntesDoPrimeiroByte) {
  DirTemp dir;
  const std::string arquivo = dir / "d.sqlite";
  ContaSyncs conta;
  std::uintmax_t maior = 0;
  {
    RegistrosSqlite r(arquivo);
    int depoisDoDocumento = 0;
    for (int i = 0; i < 1500; ++i) {
      const int antes = conta.syncs();
      const std::int64_t id = r.Insere(Doc("", Estado::Enviando, 10 + i));
      ASSERT_LE(conta.syncs() - antes, 1) << "documento " << i;
      const int depois = conta.syncs();
      r.Muda(id, Estado::Entregue, "", "saiu", 20 + i);
      depoisDoDocumento += conta.syncs() - depois;
      maior = std::max(maior, fs::file_size(arquivo + "-wal"));
    }
    EXPECT_GT(depoisDoDocumento, 0);
    EXPECT_EQ(r.Lista({std::nullopt, Estado::Entregue, 2000}).size(), 1500u);
  }
  EXPECT_LE(maior, 2'000u * 4'200u);
  EXPECT_EQ(fs::file_size(arquivo + "-wal"), 0u);
  RegistrosSqlite outro(arquivo);
  EXPECT_EQ(outro.Lista({std::nullopt, Estado::Entregue, 2000}).size(), 1500u);
}

TEST(DiarioSqlite, ChaveFiltrosAndamentoEGuarda) {
  DirTemp dir;
  RegistrosSqlite r(dir / "d.sqlite");
  r.Insere(Doc("k", Estado::Falhou, 100));          // 1
  r.Insere(Doc("", Estado::Enviando, 200));         // 2
  r.Insere(Doc("k", Estado::EmDuvida, 300));        // 3
  r.Insere(Doc("outra", Estado::Confirmado, 400));  // 4
  r.Insere(Doc("", Estado::EmDuvida, 500));         // 5
  EXPECT_EQ(r.UltimoDaChave("k")->id, 3);
  EXPECT_FALSE(r.UltimoDaChave("nenhuma"));
  EXPECT_FALSE(r.UltimoDaChave(""));  // a row without a key belongs to no key
  auto ids = [](const std::vector<Documento>& v) {
    std::vector<std::int64_t> n;
    for (const auto& d : v) n.push_back(d.id);
    return n;
  };
  EXPECT_EQ(ids(r.Lista({})), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(ids(r.Lista({std::nullopt, Estado::EmDuvida, 50})), (std::vector<std::int64_t>{5, 3}));
  EXPECT_EQ(ids(r.Lista({400, std::nullopt, 50})), (std::vector<std::int64_t>{5, 4}));
  EXPECT_EQ(ids(r.Lista({400, Estado::EmDuvida, 50})), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(ids(r.Lista({std::nullopt, std::nullopt, 2})), (std::vector<std::int64_t>{5, 4}));
  EXPECT_EQ(ids(r.Andamento()), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(r.RemoveAntes(300), 2u);
  EXPECT_EQ(ids(r.Lista({})), (std::vector<std::int64_t>{5, 4, 3}));
}

TEST(DiarioSqlite, DuasConexoesVeemAsMesmasLinhas) {
  DirTemp dir;
  RegistrosSqlite a(dir / "d.sqlite");
  RegistrosSqlite b(dir / "d.sqlite");
  const std::int64_t id = a.Insere(Doc("k", Estado::Enviando, 1));
  EXPECT_EQ(b.UltimoDaChave("k")->id, id);
  b.Muda(id, Estado::Confirmado, "", "", 2);
  EXPECT_EQ(a.Le(id)->estado, Estado::Confirmado);
}

// Programs that make a new journal at once make it one at a time (a lock on the keys' file);
// one that finds it made only reads it at the opening and waits for nobody.
TEST(DiarioSqlite, SoODiarioNovoEsperaPelaAberturaDosOutros) {
  DirTemp dir;
  const std::string arquivo = dir / "d.sqlite";
  auto segura = [&] {
    const int fd = open((arquivo + ".chaves").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
  };
  auto abre = [&](std::int64_t quando) {
    return std::async(std::launch::async, [&arquivo, quando] {
      RegistrosSqlite r(arquivo);
      return r.Insere(Doc("", Estado::Enviando, quando));
    });
  };
  int trava = segura();
  auto novo = abre(1);
  EXPECT_EQ(novo.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  close(trava);
  EXPECT_EQ(novo.get(), 1);
  trava = segura();
  auto feito = abre(2);
  const bool abriu = feito.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  close(trava);
  EXPECT_TRUE(abriu);
  EXPECT_EQ(feito.get(), 2);
}

TEST(DiarioSqlite, DanificadoOuInalcancavelDizPorque) {
  DirTemp dir;
  fakes::GravaArquivo(dir / "lixo.sqlite", std::string(4096, 'x'));
  fakes::GravaArquivo(dir / "arquivo", "");
  struct Caso {
    std::string arquivo, trecho;
  } casos[] = {
      {dir / "lixo.sqlite", "está danificado"},
      {dir / "arquivo/quorvelt/diario.sqlite", "não pôde ser criada"},
  };
  for (const Caso& c : casos) {
    try {
      RegistrosSqlite r(c.arquivo);
      ADD_FAILURE() << c.arquivo << " opened";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kSemDiario);
      EXPECT_NE(f.descricao().find(c.trecho), std::string::npos) << f.descricao();
      EXPECT_NE(f.descricao().find(c.arquivo.substr(0, c.arquivo.find("/quorvelt"))),
                std::string::npos)
          << f.descricao();
    }
  }
}

TEST(DiarioSqlite, UmaChaveUmDonoDeCadaVez) {
  DirTemp dir;
  ChavesArquivo chaves(dir / "d.sqlite.chaves");
  auto primeira = chaves.Segura("cheque-1");
  std::atomic<bool> segurou{false};
  std::thread outra([&] {
    ChavesArquivo minhas(dir / "d.sqlite.chaves");
    auto p = minhas.Segura("cheque-1");
    segurou = true;
  });
  // Another key is free meanwhile.
  auto outraChave = chaves.Segura("cheque-2");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(segurou);
  primeira.reset();
  outra.join();
  EXPECT_TRUE(segurou);
  struct stat st {};
  ASSERT_EQ(stat((dir / "d.sqlite.chaves").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DiarioSqlite, ProcessoVivoOuMorto) {
  ProcessosLinux p;
  const diario::Processo este = p.Este();
  EXPECT_EQ(este.pid, getpid());
  EXPECT_GT(este.inicio, 0);
  EXPECT_TRUE(p.Vivo(este));
  diario::Processo outroBoot = este;
  outroBoot.boot = "outro";
  EXPECT_FALSE(p.Vivo(outroBoot));
  diario::Processo outroInicio = este;
  outroInicio.inicio += 1;  // the same id, another process
  EXPECT_FALSE(p.Vivo(outroInicio));
  const pid_t filho = fork();
  if (filho == 0) _exit(0);
  diario::Processo f{este.boot, filho, 0};
  waitpid(filho, nullptr, 0);
  EXPECT_FALSE(p.Vivo(f));
}

TEST(DiarioSqlite, OArquivoPeloXdg) {
  const char* antes = std::getenv("XDG_STATE_HOME");
  const std::string guardado = antes ? antes : "";
  setenv("XDG_STATE_HOME", "/var/estado/", 1);
  EXPECT_EQ(ArquivoDoDiario(), "/var/estado/quorvelt/diario.sqlite");
  // A relative path is no base directory: the home's is used.
  setenv("XDG_STATE_HOME", "relativo", 1);
  const char* home = std::getenv("HOME");
  setenv("HOME", "/home/ana/", 1);
  EXPECT_EQ(ArquivoDoDiario(), "/home/ana/.local/state/quorvelt/diario.sqlite");
  if (home) setenv("HOME", home, 1);
  if (antes) {
    setenv("XDG_STATE_HOME", guardado.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
}  // namespace quorvelt
