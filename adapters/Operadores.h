#pragma once
// The operator: Qt message boxes (title "Quorvelt") when a display is there; otherwise the
// console: on a terminal the text on stderr and a prompt; with no terminal one stderr line per
// text, OK confirmed at once, and a Yes/No question answered by the standing answer (the
// host's --sim / --nao) or refused before anything changes.

#include <optional>

#include "platform/Operador.h"

namespace quorvelt {

// The answer given to a Yes/No question when nobody is there to answer.
void DefineRespostaPadrao(std::optional<bool> resposta);

class OperadorConsole : public Operador {
 public:
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;
  bool PodePerguntar() const override;
};

// In the gui module.
class OperadorQt : public Operador {
 public:
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;
};

class ModuloGui;

// Picks the Qt boxes when a display is there and this thread may show them, the console
// otherwise, at each call.
class OperadorAuto : public Operador {
 public:
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;
  bool PodePerguntar() const override;

 private:
  Operador& Escolhe();
  ModuloGui* Telas() const;
  OperadorConsole console_;
  mutable bool avisado_ = false;
};

}  // namespace quorvelt
