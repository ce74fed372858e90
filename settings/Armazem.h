#pragma once
// The per-user settings store: text values by section and key under the application
// "Quorvelt".

#include <string>

namespace quorvelt {

class Armazem {
 public:
  virtual ~Armazem() = default;
  // The stored text, or `padrao` when the key is missing.
  virtual std::string Le(const std::string& secao, const std::string& chave,
                         const std::string& padrao) = 0;
  // Creates or replaces the value; a failure is a Falha and leaves the stored file whole.
  virtual void Grava(const std::string& secao, const std::string& chave,
                     const std::string& valor) = 0;
};

}  // namespace quorvelt
