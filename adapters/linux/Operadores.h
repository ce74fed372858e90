#pragma once
// The operator: the host's own when it set one for the thread; otherwise Qt message boxes (title
// "Quorvelt") when a display is there, and else the console: on a terminal the text on stderr
// and a prompt; with no terminal one stderr line per text, OK confirmed at once, and a Yes/No
// question answered by the standing answer (the host's --sim / --nao) or refused before
// anything changes.

#include <optional>

#include <quorvelt/ModPrint.h>

#include "platform/Operador.h"

namespace quorvelt {

class OperadorConsole : public Operador {
 public:
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;
  bool PodePerguntar() const override;
};

class ModuloGui;

// The boxes as the host shows them, through the operator it set.
class OperadorDoHost : public Operador {
 public:
  explicit OperadorDoHost(OperadorHost& host) : host_(host) {}
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;

 private:
  OperadorHost& host_;
};

// Picks, at each call, the host's operator when the thread has one, the Qt boxes when a display
// is there and this thread may show them, the console otherwise.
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
