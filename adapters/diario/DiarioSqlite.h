#pragma once
// The journal's rows in SQLite: one file per user, WAL, every write its own short transaction,
// shared by every process and thread of the user (each thread with its own connection).

#include <cstdint>
#include <memory>
#include <string>

#include "diario/Diario.h"
#include "diario/Registro.h"

struct sqlite3;

namespace quorvelt {

class Armazem;

class RegistrosSqlite : public diario::Registros {
 public:
  // Opens (creating, mode 0600) the journal at `arquivo`; a Falha with the reason when it
  // cannot be opened or read.
  explicit RegistrosSqlite(const std::string& arquivo);
  ~RegistrosSqlite() override;
  RegistrosSqlite(const RegistrosSqlite&) = delete;
  RegistrosSqlite& operator=(const RegistrosSqlite&) = delete;

  std::int64_t Insere(const diario::Documento& d) override;
  void Muda(std::int64_t id, diario::Estado estado, const std::string& motivo,
            const std::string& trabalho, std::int64_t quando) override;
  std::optional<diario::Documento> Le(std::int64_t id) override;
  std::optional<diario::Documento> UltimoDaChave(const std::string& chave) override;
  std::vector<diario::Documento> Lista(const diario::Filtro& filtro) override;
  std::vector<diario::Documento> Andamento() override;
  std::size_t RemoveAntes(std::int64_t quando) override;

  // The transactions this connection committed, for the measure of a document's cost.
  std::uint64_t Commits() const { return commits_; }
  const std::string& Arquivo() const { return arquivo_; }

 private:
  struct Comandos;
  std::int64_t InsereLinha(const diario::Documento& d);
  void Dobra(bool depoisDoDocumento);
  // The WAL's pages at which it is folded back: a short program's, a long-lived host's (one past
  // kCommitsLongos commits), and the bound for a row before its first byte.
  static constexpr std::uint64_t kQuadrosCurto = 100;
  static constexpr std::uint64_t kQuadrosLongo = 1000;
  static constexpr std::uint64_t kQuadrosTeto = 10000;
  static constexpr std::uint64_t kCommitsLongos = 64;
  std::string arquivo_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Comandos> cmd_;
  std::uint64_t commits_ = 0;
  std::uint64_t quadros_ = 0;  // the WAL's pages after the last commit
};

// A key held through an open-file-description lock on one byte of `arquivo` (the byte the
// key's digest chooses): threads and processes exclude each other, and the system lets go when
// the holder dies.
class ChavesArquivo : public diario::Chaves {
 public:
  explicit ChavesArquivo(std::string arquivo);
  std::unique_ptr<Posse> Segura(const std::string& chave) override;

 private:
  std::string arquivo_;
};

// This process by its boot, id and start; another is alive while /proc says the same.
class ProcessosLinux : public diario::Processos {
 public:
  diario::Processo Este() override;
  bool Vivo(const diario::Processo& p) override;
};

// The journal file of the user: $XDG_STATE_HOME/quorvelt/diario.sqlite (an absolute path;
// else ~/.local/state/quorvelt/diario.sqlite).
std::string ArquivoDoDiario();

// The journal as a thread's platform reaches it: opened at the first document (the process's
// first opening also marks the dead processes' rows and removes old ones), and again after
// a failure.
class AcessoSqlite : public diario::Acesso {
 public:
  // `arquivo` empty: ArquivoDoDiario().
  explicit AcessoSqlite(Armazem& armazem, std::string arquivo = {});
  ~AcessoSqlite() override;
  diario::Diario& Abre() override;
  void Avisa(const std::string& motivo) override;
  std::string Data(std::int64_t ms) override;
  std::string Hora(std::int64_t ms) override;
  RegistrosSqlite* Registros() { return registros_.get(); }

 private:
  Armazem& armazem_;
  std::string arquivo_;
  std::unique_ptr<RegistrosSqlite> registros_;
  std::unique_ptr<ChavesArquivo> chaves_;
  ProcessosLinux processos_;
  std::unique_ptr<diario::Diario> diario_;
};

}  // namespace quorvelt
