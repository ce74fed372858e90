#include "adapters/diario/DiarioSqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>

#include "adapters/system/Motivos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using diario::Documento;
using diario::Estado;

[[noreturn]] void Erro(const std::string& motivo) {
  throw Falha(erro::kSemDiario, motivo);
}

// SQLite's own words, in the salon's where they matter.
std::string Motivo(sqlite3* db, int rc, const std::string& arquivo) {
  switch (rc & 0xFF) {
    case SQLITE_FULL:
      return "o disco do diário " + arquivo + " está cheio";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      // Removing it would forget every key: the operator keeps it aside instead.
      return "o diário " + arquivo +
             " está danificado (renomeie-o para guardá-lo, ou restaure uma cópia; um diário "
             "novo não conhece as chaves do antigo)";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "o diário " + arquivo + " não pode ser gravado (só leitura)";
    case SQLITE_CANTOPEN:
      return "o diário " + arquivo + " não pôde ser aberto";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "o diário " + arquivo + " ficou ocupado por outro processo tempo demais (código " +
             std::to_string(rc) + " do SQLite)";
    case SQLITE_IOERR:
      return "erro de leitura ou escrita no diário " + arquivo + " (código " + std::to_string(rc) +
             " do SQLite)";
    default:
      return "o diário " + arquivo + " falhou: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  }
}

constexpr const char* kColunas =
    "id, chave, tipo, aparelho, endereco, quando, mudou, digesto, resumo, estado, motivo, "
    "trabalho, anterior, boot, pid, inicio";

constexpr const char* kEsquema =
    "CREATE TABLE IF NOT EXISTS documentos("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " chave TEXT,"
    " tipo TEXT NOT NULL,"
    " aparelho TEXT NOT NULL,"
    " endereco TEXT NOT NULL,"
    " quando INTEGER NOT NULL,"
    " mudou INTEGER NOT NULL,"
    " digesto TEXT NOT NULL,"
    " resumo TEXT NOT NULL,"
    " estado TEXT NOT NULL,"
    " motivo TEXT NOT NULL,"
    " trabalho TEXT NOT NULL,"
    " anterior INTEGER NOT NULL,"
    " boot TEXT NOT NULL,"
    " pid INTEGER NOT NULL,"
    " inicio INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS documentos_chave ON documentos(chave, id) WHERE chave IS NOT "
    "NULL;"
    "CREATE INDEX IF NOT EXISTS documentos_estado ON documentos(estado, id);";

// The layout of the table below; a journal of an older one is brought up to it.
constexpr int kVersaoEsquema = 1;

// One prepared statement, reset after each use.
class Comando {
 public:
  Comando(sqlite3* db, const std::string& sql, const std::string& arquivo)
      : db_(db), arquivo_(arquivo) {
    const int rc =
        sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
    if (rc != SQLITE_OK) Erro(Motivo(db, rc, arquivo));
  }
  ~Comando() { sqlite3_finalize(st_); }
  Comando(const Comando&) = delete;
  Comando& operator=(const Comando&) = delete;

  Comando& Liga(int i, std::int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Comando& Liga(int i, const std::string& v) {
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Comando& Nulo(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
  }
  // Steps once: true while a row is there.
  bool Passo() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const std::string m = Motivo(db_, rc, arquivo_);
    Reinicia();
    Erro(m);
  }
  void Reinicia() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  std::int64_t Inteiro(int c) { return sqlite3_column_int64(st_, c); }
  std::string Texto(int c) {
    const auto* t = sqlite3_column_text(st_, c);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(st_, c)))
             : std::string();
  }

  Documento Linha() {
    Documento d;
    d.id = Inteiro(0);
    d.chave = Texto(1);
    d.tipo = diario::TipoDoNome(Texto(2)).value_or(diario::Tipo::Caixinha);
    d.aparelho = Texto(3);
    d.endereco = Texto(4);
    d.quando = Inteiro(5);
    d.mudou = Inteiro(6);
    d.digesto = Texto(7);
    d.resumo = Texto(8);
    d.estado = diario::EstadoDoNome(Texto(9)).value_or(Estado::EmDuvida);
    d.motivo = Texto(10);
    d.trabalho = Texto(11);
    d.anterior = Inteiro(12);
    d.processo = {Texto(13), Inteiro(14), Inteiro(15)};
    return d;
  }

  std::vector<Documento> Linhas() {
    std::vector<Documento> r;
    while (Passo()) r.push_back(Linha());
    Reinicia();
    return r;
  }

 private:
  sqlite3* db_;
  std::string arquivo_;
  sqlite3_stmt* st_ = nullptr;
};

// A statement prepared at its first use: a program that prints only a document never asks
// for the lists, and each preparation costs about as much as a commit.
class ComandoTardio {
 public:
  ComandoTardio(sqlite3* db, std::string sql, const std::string& arquivo)
      : db_(db), sql_(std::move(sql)), arquivo_(arquivo) {}
  Comando& operator*() {
    if (!c_) c_ = std::make_unique<Comando>(db_, sql_, arquivo_);
    return *c_;
  }

 private:
  sqlite3* db_;
  std::string sql_;
  std::string arquivo_;
  std::unique_ptr<Comando> c_;
};

// The folder of the journal, made for the user alone when it is missing.
void CriaPasta(const std::string& arquivo) {
  const std::size_t barra = arquivo.rfind('/');
  if (barra == std::string::npos || barra == 0) return;
  const std::string pasta = arquivo.substr(0, barra);
  for (std::size_t i = 1; i <= pasta.size(); ++i) {
    if (i == pasta.size() || pasta[i] == '/') {
      const std::string parte = pasta.substr(0, i);
      if (mkdir(parte.c_str(), 0700) != 0 && errno != EEXIST)
        Erro("a pasta do diário " + parte + " não pôde ser criada: " + motivos::DoArquivo(errno));
    }
  }
}

// The file exists, for the user alone, before SQLite opens it: its WAL and shared-memory
// files take the same mode. Its folder is made only when the file cannot be opened for want
// of it. True when the file says it is already a WAL journal with the table of `versao`: its
// opening then changes nothing in it.
bool CriaArquivo(const std::string& arquivo, int versao) {
  int fd = open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    CriaPasta(arquivo);
    fd = open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd < 0) {
    Erro("o diário " + arquivo + " não pôde ser aberto: " + motivos::DoArquivo(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) fchmod(fd, 0600);
  // The database's header: bytes 18 and 19 are 2 in WAL, the user version is at 60 (big
  // endian). A header older than the WAL's last commits only sends the opening the long way.
  unsigned char cabecalho[100];
  const bool pronto =
      pread(fd, cabecalho, sizeof cabecalho, 0) == static_cast<ssize_t>(sizeof cabecalho) &&
      std::memcmp(cabecalho, "SQLite format 3", 16) == 0 && cabecalho[18] == 2 &&
      cabecalho[19] == 2 &&
      ((cabecalho[60] << 24) | (cabecalho[61] << 16) | (cabecalho[62] << 8) | cabecalho[63]) >=
          versao;
  close(fd);
  return pronto;
}

}  // namespace

struct RegistrosSqlite::Comandos {
  Comandos(sqlite3* db, const std::string& a)
      : db_(db),
        arquivo_(a),
        insere(db,
               "INSERT INTO documentos(chave, tipo, aparelho, endereco, quando, mudou, digesto, "
               "resumo, estado, motivo, trabalho, anterior, boot, pid, inicio) VALUES "
               "(?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
               a),
        muda(db,
             "UPDATE documentos SET estado = ?2, mudou = ?3, "
             "motivo = CASE WHEN ?4 = '' THEN motivo ELSE ?4 END, "
             "trabalho = CASE WHEN ?5 = '' THEN trabalho ELSE ?5 END WHERE id = ?1",
             a),
        le(db, std::string("SELECT ") + kColunas + " FROM documentos WHERE id = ?1", a),
        chave(db,
              std::string("SELECT ") + kColunas +
                  " FROM documentos WHERE chave = ?1 ORDER BY id DESC LIMIT 1",
              a),
        lista(db,
              std::string("SELECT ") + kColunas +
                  " FROM documentos WHERE (?1 IS NULL OR quando >= ?1) AND (?2 IS NULL OR "
                  "estado = ?2) ORDER BY id DESC LIMIT ?3",
              a),
        porEstado(db,
                  std::string("SELECT ") + kColunas +
                      " FROM documentos WHERE estado = ?1 AND (?2 IS NULL OR quando >= ?2) "
                      "ORDER BY id DESC LIMIT ?3",
                  a),
        andamento(db,
                  std::string("SELECT ") + kColunas +
                      " FROM documentos WHERE estado = 'enviando' ORDER BY id",
                  a),
        // Rows are written in the order of their time: the old ones are those before the first
        // row that is not, found from the oldest (the id's order needs no index of its own).
        remove(db,
               "DELETE FROM documentos WHERE id < coalesce((SELECT id FROM documentos WHERE "
               "quando >= ?1 ORDER BY id LIMIT 1), (SELECT max(id) + 1 FROM documentos))",
               a) {}
  sqlite3* db_;
  std::string arquivo_;
  Comando insere, muda;
  ComandoTardio le, chave, lista, porEstado;
  Comando andamento;
  ComandoTardio remove;
  Comando maisVelho{db_, "SELECT quando FROM documentos ORDER BY id LIMIT 1", arquivo_};
};

RegistrosSqlite::RegistrosSqlite(const std::string& arquivo) : arquivo_(arquivo) {
  const bool pronto = CriaArquivo(arquivo_, kVersaoEsquema);
  // Programs opening a new journal at once would each turn it to WAL from the rollback
  // journal, and one could find the other's journal file gone under it: the opening of a
  // journal not yet made is one at a time (a lock on the keys' file, which lets go when the
  // opening ends or the program dies). A made one is only read here, by any number at once.
  struct Solta {
    int fd = -1;
    ~Solta() {
      if (fd >= 0) close(fd);
    }
  } solta;
  if (!pronto) {
    solta.fd =
        open((arquivo_ + ".chaves").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (solta.fd < 0)
      Erro("as chaves do diário " + arquivo_ + ".chaves não abrem: " + motivos::DoArquivo(errno));
    while (flock(solta.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  int rc =
      sqlite3_open_v2(arquivo_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  auto falha = [&](int codigo) {
    const std::string m = Motivo(db_, codigo, arquivo_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    Erro(m);
  };
  if (rc != SQLITE_OK) falha(rc);
  sqlite3_extended_result_codes(db_, 1);
  // Another process's transaction is short: waiting for it beats failing a document.
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_commit_hook(
      db_,
      [](void* p) {
        ++*static_cast<std::uint64_t*>(p);
        return 0;
      },
      &commits_);
  // WAL: readers never wait for the writer, and a commit is one append. A process killed at any
  // moment leaves every committed row whole (synchronous=NORMAL keeps that; only a power cut may
  // lose the last commits, never corrupt the file; a key's row is flushed, see Insere). Each
  // program is often the journal's only reader: its closing neither folds the WAL back nor removes
  // it (a later commit's automatic checkpoint does), so a short program does not pay for that on
  // its way out.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The WAL is folded back into the file by Dobra, after a document's last state, never in the
  // commit of the row that goes before its first byte (SQLite's own automatic one would run in
  // whichever commit crosses its mark). This hook, which replaces that one, only counts.
  sqlite3_wal_hook(
      db_,
      [](void* p, sqlite3*, const char*, int quadros) {
        static_cast<RegistrosSqlite*>(p)->quadros_ = quadros;
        return SQLITE_OK;
      },
      this);
  int persiste = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persiste);
  // A made journal is a WAL one already (the mode is kept in the file) and has its table.
  rc = sqlite3_exec(
      db_,
      pronto ? "PRAGMA synchronous=NORMAL" : "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL",
      nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) falha(rc);
  // The table is made once; a journal that has it (its version says so) is only read.
  int versao = kVersaoEsquema;
  if (!pronto) {
    versao = 0;
    rc = sqlite3_exec(
        db_, "PRAGMA user_version",
        [](void* v, int, char** valores, char**) {
          *static_cast<int*>(v) = valores[0] ? std::atoi(valores[0]) : 0;
          return 0;
        },
        &versao, nullptr);
    if (rc != SQLITE_OK) falha(rc);
  }
  if (versao < kVersaoEsquema) {
    rc = sqlite3_exec(db_,
                      (std::string("BEGIN IMMEDIATE;") + kEsquema +
                       "PRAGMA user_version=" + std::to_string(kVersaoEsquema) + ";COMMIT;")
                          .c_str(),
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      falha(rc);
    }
    // The new table folded into the file at once (once in the journal's life), so the next
    // programs read from its header that it is made.
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  try {
    cmd_ = std::make_unique<Comandos>(db_, arquivo_);
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
  commits_ = 0;
}

RegistrosSqlite::~RegistrosSqlite() {
  cmd_.reset();
  if (!db_) return;
  // A long-lived host leaves the WAL empty, or the next program to open the journal alone would
  // read every page of it to rebuild its index. A short program's closing does not pay for it.
  if (commits_ >= kCommitsLongos && quadros_ > kQuadrosCurto) {
    sqlite3_busy_timeout(db_, 100);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close_v2(db_);
}

void RegistrosSqlite::Dobra(bool depoisDoDocumento) {
  // A short program folds at ~100 pages (some 20 documents), so the next one rebuilds little of
  // it; a long-lived host at ~1 000, each fold costing two flushes and the WAL's next header a
  // third. A row before its first byte folds only a WAL grown far past both (a host whose
  // documents never reach their last state).
  const std::uint64_t marca = !depoisDoDocumento          ? kQuadrosTeto
                              : commits_ < kCommitsLongos ? kQuadrosCurto
                                                          : kQuadrosLongo;
  if (quadros_ < marca) return;
  // Another connection folding or reading at once leaves it for a later document.
  sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::int64_t RegistrosSqlite::Insere(const Documento& d) {
  // A key's row must outlive a power cut, or the document could print again: its commit is on
  // the disk before the first byte goes. A row without a key has nothing to keep from a second
  // print, and a killed program loses none of it either way.
  if (d.chave.empty()) {
    const std::int64_t id = InsereLinha(d);
    Dobra(d.estado != Estado::Enviando && d.estado != Estado::Preparado);
    return id;
  }
  // The setting is taken when the statement is compiled, so it is not kept prepared.
  const int rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Erro(Motivo(db_, rc, arquivo_));
  struct Volta {
    sqlite3* db;
    ~Volta() { sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); }
  } volta{db_};
  const std::int64_t id = InsereLinha(d);
  Dobra(d.estado != Estado::Enviando && d.estado != Estado::Preparado);
  return id;
}

std::int64_t RegistrosSqlite::InsereLinha(const Documento& d) {
  Comando& c = cmd_->insere;
  if (d.chave.empty()) {
    c.Nulo(1);
  } else {
    c.Liga(1, d.chave);
  }
  c.Liga(2, std::string(diario::Nome(d.tipo)))
      .Liga(3, d.aparelho)
      .Liga(4, d.endereco)
      .Liga(5, d.quando)
      .Liga(6, d.digesto)
      .Liga(7, d.resumo)
      .Liga(8, std::string(diario::Nome(d.estado)))
      .Liga(9, d.motivo)
      .Liga(10, d.trabalho)
      .Liga(11, d.anterior)
      .Liga(12, d.processo.boot)
      .Liga(13, d.processo.pid)
      .Liga(14, d.processo.inicio);
  c.Passo();
  c.Reinicia();
  return sqlite3_last_insert_rowid(db_);
}

void RegistrosSqlite::Muda(std::int64_t id, Estado estado, const std::string& motivo,
                           const std::string& trabalho, std::int64_t quando) {
  Comando& c = cmd_->muda;
  c.Liga(1, id)
      .Liga(2, std::string(diario::Nome(estado)))
      .Liga(3, quando)
      .Liga(4, motivo)
      .Liga(5, trabalho);
  c.Passo();
  c.Reinicia();
  Dobra(estado != Estado::Enviando && estado != Estado::Preparado);
}

std::optional<Documento> RegistrosSqlite::Le(std::int64_t id) {
  Comando& c = *cmd_->le;
  c.Liga(1, id);
  auto r = c.Linhas();
  if (r.empty()) return std::nullopt;
  return r.front();
}

std::optional<Documento> RegistrosSqlite::UltimoDaChave(const std::string& chave) {
  Comando& c = *cmd_->chave;
  c.Liga(1, chave);
  auto r = c.Linhas();
  if (r.empty()) return std::nullopt;
  return r.front();
}

std::vector<Documento> RegistrosSqlite::Lista(const diario::Filtro& f) {
  // By state, the state's index answers in the newest-first order without a sort.
  Comando& c = f.estado ? *cmd_->porEstado : *cmd_->lista;
  if (f.estado) {
    c.Liga(1, std::string(diario::Nome(*f.estado)));
    if (f.desde) {
      c.Liga(2, *f.desde);
    } else {
      c.Nulo(2);
    }
  } else {
    if (f.desde) {
      c.Liga(1, *f.desde);
    } else {
      c.Nulo(1);
    }
    c.Nulo(2);
  }
  c.Liga(3, static_cast<std::int64_t>(f.limite));
  return c.Linhas();
}

std::vector<Documento> RegistrosSqlite::Andamento() {
  return cmd_->andamento.Linhas();
}

std::size_t RegistrosSqlite::RemoveAntes(std::int64_t quando) {
  // Most starts find nothing that old: a read says so, and no write is begun.
  Comando& velho = cmd_->maisVelho;
  const bool ha = velho.Passo() && velho.Inteiro(0) < quando;
  velho.Reinicia();
  if (!ha) return 0;
  Comando& c = *cmd_->remove;
  c.Liga(1, quando);
  c.Passo();
  c.Reinicia();
  const auto removidas = static_cast<std::size_t>(sqlite3_changes(db_));
  Dobra(true);
  return removidas;
}

namespace {

class PosseArquivo : public diario::Chaves::Posse {
 public:
  explicit PosseArquivo(int fd) : fd_(fd) {}
  ~PosseArquivo() override { close(fd_); }
  PosseArquivo(const PosseArquivo&) = delete;
  PosseArquivo& operator=(const PosseArquivo&) = delete;

 private:
  int fd_;
};

// Long enough for an operator to place a check and answer its box; a holder that never lets
// go is told, not waited for in silence for ever.
constexpr std::chrono::minutes kEsperaChave{10};

}  // namespace

ChavesArquivo::ChavesArquivo(std::string arquivo) : arquivo_(std::move(arquivo)) {}

std::unique_ptr<diario::Chaves::Posse> ChavesArquivo::Segura(const std::string& chave) {
  const int fd = open(arquivo_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) Erro("as chaves do diário " + arquivo_ + " não abrem: " + motivos::DoArquivo(errno));
  diario::Digesto dg;
  dg.Soma(chave);
  const std::uint64_t h = std::strtoull(dg.Hex().c_str(), nullptr, 16);
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  trava.l_start = static_cast<off_t>(h % (std::uint64_t{1} << 40));
  trava.l_len = 1;
  const auto fim = std::chrono::steady_clock::now() + kEsperaChave;
  while (fcntl(fd, F_OFD_SETLK, &trava) != 0) {
    const int e = errno;
    if ((e != EAGAIN && e != EACCES && e != EINTR) || std::chrono::steady_clock::now() >= fim) {
      close(fd);
      Erro(e == EAGAIN || e == EACCES
               ? "a chave \"" + utf8::Valido(utf8::SemControles(chave)) +
                     "\" está com outro documento há mais de 10 minutos"
               : "as chaves do diário " + arquivo_ + " não travam: " + motivos::DoArquivo(e));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::make_unique<PosseArquivo>(fd);
}

namespace {

std::string LeArquivo(const std::string& caminho) {
  // Small files of the kernel's (a process's stat, the boot's id): read whole, no stream.
  std::string s;
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char bloco[1024];
  for (ssize_t n; (n = read(fd, bloco, sizeof bloco)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    s.append(bloco, static_cast<std::size_t>(n));
  }
  close(fd);
  return s;
}

std::string Boot() {
  static const std::string b = [] {
    std::string s = LeArquivo("/proc/sys/kernel/random/boot_id");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }();
  return b;
}

// The start of process `pid` in clock ticks after boot, and whether it is a zombie; nullopt
// when there is no such process.
std::optional<std::pair<std::int64_t, bool>> Inicio(std::int64_t pid) {
  const std::string stat = LeArquivo("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t fecha = stat.rfind(')');
  if (fecha == std::string::npos) return std::nullopt;
  // After the name: the state (field 3), then fields 4 to 21, then the start time (field 22).
  std::size_t i = fecha + 1;
  auto campo = [&]() -> std::string_view {
    while (i < stat.size() && stat[i] == ' ') ++i;
    const std::size_t inicio = i;
    while (i < stat.size() && stat[i] != ' ' && stat[i] != '\n') ++i;
    return std::string_view(stat).substr(inicio, i - inicio);
  };
  const std::string_view estado = campo();
  for (int n = 4; n <= 21; ++n) campo();
  const std::string_view inicio = campo();
  std::int64_t ticks = 0;
  const auto [fim, erro] = std::from_chars(inicio.data(), inicio.data() + inicio.size(), ticks);
  if (inicio.empty() || erro != std::errc() || fim != inicio.data() + inicio.size())
    return std::nullopt;
  return std::make_pair(ticks, estado == "Z" || estado == "X");
}

}  // namespace

diario::Processo ProcessosLinux::Este() {
  static const diario::Processo este = [] {
    const auto i = Inicio(getpid());
    return diario::Processo{Boot(), getpid(), i ? i->first : 0};
  }();
  // A child made by fork has its own id.
  if (este.pid != getpid()) {
    const auto i = Inicio(getpid());
    return diario::Processo{Boot(), getpid(), i ? i->first : 0};
  }
  return este;
}

bool ProcessosLinux::Vivo(const diario::Processo& p) {
  if (p.boot != Boot()) return false;
  const auto i = Inicio(p.pid);
  return i && !i->second && i->first == p.inicio;
}

std::string ArquivoDoDiario() {
  std::string pasta;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    pasta = xdg;
  } else {
    std::string casa;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
      casa = home;
    } else if (const motivos::Usuario u = motivos::UsuarioDe(getuid()); u.casa.starts_with('/')) {
      casa = u.casa;
    }
    while (casa.size() > 1 && casa.back() == '/') casa.pop_back();
    pasta = (casa == "/" ? "" : casa) + "/.local/state";
  }
  while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
  return pasta + "/quorvelt/diario.sqlite";
}

namespace {

std::int64_t AgoraMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The process's first opening of the journal reads the dead processes' rows once.
std::atomic<bool> gIniciado{false};
std::atomic<bool> gAvisado{false};

std::tm Local(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string Dois(int v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

}  // namespace

AcessoSqlite::AcessoSqlite(Armazem& armazem, std::string arquivo)
    : armazem_(armazem), arquivo_(std::move(arquivo)) {}

AcessoSqlite::~AcessoSqlite() = default;

diario::Diario& AcessoSqlite::Abre() {
  if (diario_) return *diario_;
  const std::string arquivo = arquivo_.empty() ? ArquivoDoDiario() : arquivo_;
  auto registros = std::make_unique<RegistrosSqlite>(arquivo);
  auto chaves = std::make_unique<ChavesArquivo>(arquivo + ".chaves");
  auto d = std::make_unique<diario::Diario>(*registros, *chaves, processos_, AgoraMs);
  if (!gIniciado.exchange(true)) {
    try {
      d->Inicia(diario::RegrasDe(armazem_));
    } catch (...) {
      gIniciado = false;
      throw;
    }
  }
  registros_ = std::move(registros);
  chaves_ = std::move(chaves);
  diario_ = std::move(d);
  return *diario_;
}

void AcessoSqlite::Avisa(const std::string& motivo) {
  if (gAvisado.exchange(true)) return;
  std::cerr << "quorvelt: aviso: " << utf8::Valido(utf8::SemControles(motivo))
            << "; os documentos sem chave são impressos sem o diário\n";
}

std::string AcessoSqlite::Data(std::int64_t ms) {
  const std::tm tm = Local(ms);
  return Dois(tm.tm_mday) + "/" + Dois(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_year + 1900);
}

std::string AcessoSqlite::Hora(std::int64_t ms) {
  const std::tm tm = Local(ms);
  return Dois(tm.tm_hour) + ":" + Dois(tm.tm_min);
}

}  // namespace quorvelt
