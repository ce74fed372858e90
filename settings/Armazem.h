#pragma once
// The per-user settings store: text values by section and key under the application
// "Quorvelt". Sections and keys are found whatever their case.

#include <string>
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

}  // namespace quorvelt
