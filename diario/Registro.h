#pragma once
// One document's row as the job that sends it sees it: written at the moment its first byte is
// about to leave, then moved as the device takes it and answers.

#include <cstdint>
#include <functional>
#include <string>

#include "diario/Diario.h"

namespace quorvelt {
class Armazem;
}

namespace quorvelt::diario {

// Where the bytes go, and what they are.
struct Envio {
  std::string aparelho;  // "COM1", "LPT1", the printer's name
  std::string endereco;  // the device or server behind it
  std::string digesto;
};

class Registro {
 public:
  virtual ~Registro() = default;
  // Right before the first byte: the row is written (enviando). A document that must not go
  // without its row (it has a key) gets a Falha here, and nothing leaves. `envio` is asked
  // only when there is a journal to write to.
  virtual void Enviando(const std::function<Envio()>& envio) = 0;
  // Every byte was taken by the device, or the server took the job (`trabalho`: its id and
  // its final state).
  virtual void Entregue(const std::string& trabalho = {}) = 0;
  // The device's status after the last byte says it printed.
  virtual void Confirmado() = 0;
  // Bytes were on their way when the connection fell or the wait ended.
  virtual void EmDuvida(const std::string& motivo) = 0;
  // The device or the server refused it, and nothing of it prints.
  virtual void Falhou(const std::string& motivo) = 0;
};

// For a job run with no journal (the tests of the jobs alone).
Registro& SemRegistro();

// How a platform reaches the journal.
class Acesso {
 public:
  virtual ~Acesso() = default;
  // The journal, opened at the first call that needs it; a Falha with the reason (disk full,
  // a damaged file, a folder it may not write) when it cannot be.
  virtual Diario& Abre() = 0;
  // Tells, once per process, that the journal is out of reach and documents without a key
  // go on printing without it.
  virtual void Avisa(const std::string& motivo) = 0;
  // The local time of `ms` as "dd/mm/aaaa" and "hh:mm".
  virtual std::string Data(std::int64_t ms) = 0;
  virtual std::string Hora(std::int64_t ms) = 0;
};

// The journal's settings as the store holds them (section "Diario"); a text that does not read
// keeps the default.
Regras RegrasDe(Armazem& armazem);

// The row of one document from the job's first byte to the call's return. Without a journal
// (`diario` null) it writes nothing; with one that fails mid-way, a document with a key stops
// before its first byte and one without goes on with a warning.
class Folha : public Registro {
 public:
  Folha(Diario* diario, Acesso* acesso, Documento base, bool exigido);
  ~Folha() override;
  Folha(const Folha&) = delete;
  Folha& operator=(const Folha&) = delete;

  void Enviando(const std::function<Envio()>& envio) override;
  void Entregue(const std::string& trabalho = {}) override;
  void Confirmado() override;
  void EmDuvida(const std::string& motivo) override;
  void Falhou(const std::string& motivo) override;

  // The call returned `ok`: a row still on its way is entregue (true) or em-duvida (false,
  // with `motivo`); a document that failed before its first byte gets a row that says so.
  void Termina(bool ok, const std::string& motivo);
  std::int64_t id() const { return id_; }

 private:
  void Muda(Estado e, const std::string& motivo, const std::string& trabalho);
  void AnotaFalha(const std::string& motivo);

  Diario* diario_;
  Acesso* acesso_;
  Documento doc_;
  bool exigido_;
  std::int64_t id_ = 0;
  bool enviou_ = false;
};

}  // namespace quorvelt::diario
