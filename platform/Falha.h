#pragma once
// The one failure type of the component: a number and a description, the way the comm control
// and the printer service report their errors. Print methods catch it and return False.

#include <stdexcept>
#include <string>

namespace quorvelt {

class Falha : public std::runtime_error {
 public:
  Falha(int numero, std::string descricao);
  // Out of line, so the type and its table live once, in the core (platform/Erros.cpp).
  ~Falha() override;
  int numero() const noexcept { return numero_; }
  const std::string& descricao() const noexcept { return descricao_; }

 private:
  int numero_;
  std::string descricao_;
};

// Thrown when the operator must answer a question and nobody can (no display, no terminal,
// no --sim/--nao). It is raised before anything is written, so the caller can stop cleanly.
class OperadorAusente : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~OperadorAusente() override;
};

}  // namespace quorvelt
