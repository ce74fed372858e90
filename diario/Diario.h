#pragma once
// The journal of documents: every document the component sends has a row, written before its
// first byte, that says where it went and how far it got. A document the host gives a key
// happens at most once: a call whose key is in the journal prints nothing again, or asks the
// operator when the first one may have come out. The rules are here; the rows are kept by a
// store port (Registros) and the key's hold across processes by another (Chaves).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelt::diario {

// preparado → enviando → entregue → confirmado, or falhou, or em-duvida.
enum class Estado { Preparado, Enviando, Entregue, Confirmado, Falhou, EmDuvida };
std::string_view Nome(Estado e);
std::optional<Estado> EstadoDoNome(std::string_view nome);

enum class Tipo { Caixinha, Cheque, Carteirinha, Teste };
std::string_view Nome(Tipo t);
std::optional<Tipo> TipoDoNome(std::string_view nome);

// The process that wrote a row: the machine's boot, the process id and its start, so a
// later process knows whether the writer still runs (ids come back once a process ended).
struct Processo {
  std::string boot;
  std::int64_t pid = 0;
  std::int64_t inicio = 0;
  bool operator==(const Processo&) const = default;
};

struct Documento {
  std::int64_t id = 0;
  std::string chave;  // empty: the host gave none
  Tipo tipo = Tipo::Caixinha;
  std::string aparelho;     // "COM1", "LPT1", a printer's name
  std::string endereco;     // the device behind it: "/dev/ttyS0", "socket://…", "cups"
  std::int64_t quando = 0;  // milliseconds since 1970 (UTC), when the row was written
  std::int64_t mudou = 0;   // of its last change
  std::string digesto;      // of the bytes, or of the page's texts
  std::string resumo;       // no amount, no name, unless [Diario] Detalhes=S
  Estado estado = Estado::Preparado;
  std::string motivo;         // why it failed or is in doubt; the operator's answer
  std::string trabalho;       // the print server's job and its final state
  std::int64_t anterior = 0;  // the row this one prints again
  Processo processo;
};

// What a keyed call does with the key's latest row.
enum class Acao {
  Imprime,     // nothing stands in the way (no row, expired, or the last one failed)
  JaImpresso,  // the first outcome is given back, nothing printed
  Pergunta,    // the first may have come out: the operator decides
};

// The settings of the journal (store section "Diario").
struct Regras {
  // How long a key holds, in hours, for slips, cards and tests, and for checks; nullopt: for
  // ever.
  std::optional<std::int64_t> validadeHoras = 24;
  std::optional<std::int64_t> validadeChequeHoras;
  bool detalhes = false;  // the summary may carry amounts and names
  bool cheques = false;   // a check's number is its key
  std::int64_t guardaDias = 90;
};

// What to do with `ultimo`, the key's latest row, at `agora` (ms). A row still `enviando` or
// `preparado` here belongs to a process that died holding the key: it is a doubt. `aprovado` is
// the row the operator already said to print again.
Acao Decide(const std::optional<Documento>& ultimo, std::int64_t agora, const Regras& regras,
            std::int64_t aprovado = 0);

// A digest of a document's bytes (64-bit FNV-1a, in 16 hex digits), fed piece by piece. It is
// also the check other files of ours carry against a record half written.
class Digesto {
 public:
  void Soma(std::string_view bytes) {
    for (const char c : bytes) {
      h_ ^= static_cast<unsigned char>(c);
      h_ *= 0x100000001b3ULL;
    }
  }
  std::uint64_t Valor() const { return h_; }
  std::string Hex() const;

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

struct Filtro {
  std::optional<std::int64_t> desde;  // ms
  std::optional<Estado> estado;
  std::size_t limite = 50;  // the newest rows first
};

// The rows, kept. Every write is one short transaction, so a document costs at most two
// commits (its row, and its last state). A failure is a Falha with the reason.
class Registros {
 public:
  virtual ~Registros() = default;
  // Writes a new row and gives its id.
  virtual std::int64_t Insere(const Documento& d) = 0;
  // Moves a row to `estado`; the reason and the job are kept when given (non-empty).
  virtual void Muda(std::int64_t id, Estado estado, const std::string& motivo,
                    const std::string& trabalho, std::int64_t quando) = 0;
  virtual std::optional<Documento> Le(std::int64_t id) = 0;
  // The newest row of that key.
  virtual std::optional<Documento> UltimoDaChave(const std::string& chave) = 0;
  virtual std::vector<Documento> Lista(const Filtro& filtro) = 0;
  // The rows still on their way (enviando), oldest first.
  virtual std::vector<Documento> Andamento() = 0;
  // Removes the rows written before `quando` (ms); gives how many.
  virtual std::size_t RemoveAntes(std::int64_t quando) = 0;
};

// The hold of a key while its document is decided and printed: one holder at a time among all
// the user's processes and threads; a process that dies lets go of it.
class Chaves {
 public:
  class Posse {
   public:
    virtual ~Posse() = default;
  };
  virtual ~Chaves() = default;
  // Waits for the key; a Falha when it cannot be held (the reason says why).
  virtual std::unique_ptr<Posse> Segura(const std::string& chave) = 0;
};

// The process that runs, and whether another still does.
class Processos {
 public:
  virtual ~Processos() = default;
  virtual Processo Este() = 0;
  virtual bool Vivo(const Processo& p) = 0;
};

// The journal as a control uses it.
class Diario {
 public:
  Diario(Registros& registros, Chaves& chaves, Processos& processos,
         std::function<std::int64_t()> agora);

  // Once per process, before its first document: the rows of processes that died while
  // sending are marked em-duvida, and rows past `guardaDias` are removed. Gives how many rows
  // were marked.
  std::size_t Inicia(const Regras& regras);

  Registros& registros() { return registros_; }
  Chaves& chaves() { return chaves_; }
  Processos& processos() { return processos_; }
  std::int64_t Agora() const { return agora_(); }

  // The operator's answer after looking at the printer: "impresso" gives `confirmado`,
  // "não impresso" gives `falhou` (a keyed call then prints it again). False when no such row.
  bool Resolve(std::int64_t id, bool impresso);

 private:
  Registros& registros_;
  Chaves& chaves_;
  Processos& processos_;
  std::function<std::int64_t()> agora_;
};

// The id of the document this thread is sending now (0 when none), for the byte trace.
std::int64_t DocumentoAtual();
void DefineDocumentoAtual(std::int64_t id);

}  // namespace quorvelt::diario
