#pragma once
// The operator at the counter: modal message boxes with no caption of their own.

#include <optional>
#include <string>

namespace quorvelt {

class Operador {
 public:
  virtual ~Operador() = default;
  // OK button alone, no icon.
  virtual void Mensagem(const std::string& texto) = 0;
  // OK button with the exclamation icon (the serial send failure).
  virtual void Exclamacao(const std::string& texto) = 0;
  // Yes and No; true for Yes. Throws OperadorAusente when nobody can answer.
  virtual bool Pergunta(const std::string& texto) = 0;
  // Whether Pergunta can get an answer; asked before anything is written.
  virtual bool PodePerguntar() const;
};

// The answer the console operator gives to a Yes/No question when nobody is there to answer
// (the host's --sim / --nao); none: such a question is refused (defined by the adapters).
void DefineRespostaPadrao(std::optional<bool> resposta);

}  // namespace quorvelt
