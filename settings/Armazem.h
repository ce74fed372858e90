#pragma once
// The per-user settings store: text values by section and key under the application
// "Quorvelt". Sections and keys are found whatever their case.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvelt {

class Armazem {
 public:
  struct Entrada {
    std::string secao, chave, valor;
  };

  virtual ~Armazem() = default;
  // The stored text, or `padrao` when the key is missing.
  virtual std::string Le(const std::string& secao, const std::string& chave,
                         const std::string& padrao) = 0;
  // Creates or replaces the value; a failure is a Falha and leaves the stored file whole.
  virtual void Grava(const std::string& secao, const std::string& chave,
                     const std::string& valor) = 0;
  // Several values, in order. A store that keeps a file saves them at once (all of them land,
  // or none does); this one-by-one form suits stores held in memory.
  virtual void GravaLote(const std::vector<Entrada>& lote) {
    for (const Entrada& e : lote) Grava(e.secao, e.chave, e.valor);
  }
};

// A store kept in a file, as the technician's tools show it.
class ArmazemArquivo : public Armazem {
 public:
  // Every key as "Secao/Chave" and its text, in the store's order (a store over others: then
  // the keys of theirs it does not hold).
  virtual std::vector<std::pair<std::string, std::string>> Tudo() = 0;
  virtual std::string Arquivo() const = 0;
  // Why the last read found no usable file ("" when it read one, or there is none yet).
  virtual const std::string& Problema() const = 0;
};

// The store file `arquivo`; an empty path means QUORVELT_CONFIG when set, else the per-user
// store of "Quorvelt" over the system-wide ones (defined by the adapters library).
std::unique_ptr<ArmazemArquivo> NovoArmazemArquivo(const std::string& arquivo = {});
// The system-wide store the users' lie over, alone (the one `config --sistema` writes).
std::unique_ptr<ArmazemArquivo> NovoArmazemDoSistema();

}  // namespace quorvelt
