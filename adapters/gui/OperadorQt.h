#pragma once
// The operator as Qt message boxes titled "Quorvelt", on a thread that may show windows.

#include "platform/Operador.h"

namespace quorvelt {

class OperadorQt : public Operador {
 public:
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;
};

}  // namespace quorvelt
