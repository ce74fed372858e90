#pragma once
// Everything a control reaches outside itself, as ports. The host's default binds them to the
// Linux adapters; tests bind them to recording fakes.

#include <functional>
#include <memory>

#include "devices/PortaParalela.h"
#include "devices/PortaSerial.h"
#include "devices/ServicoImpressao.h"
#include "platform/Ambiente.h"
#include "platform/Operador.h"
#include "settings/Armazem.h"

namespace quorvelt {

namespace diario {
class Acesso;
}

// Opens the printer settings dialog modally and returns when it closes.
class DialogoParametros {
 public:
  virtual ~DialogoParametros() = default;
  virtual void Abre() = 0;
};

struct Plataforma {
  Armazem& armazem;
  ServicoImpressao& impressoras;
  PortaParalela& paralela;
  Operador& operador;
  LacoEventos& eventos;
  Cursor& cursor;
  Relogio& relogio;
  Localidade& localidade;
  DialogoParametros& dialogo;
  // A new serial port component (each control owns one, the dialog another).
  std::function<std::unique_ptr<PortaSerial>()> NovaSerial;
  // The journal of documents; none (a platform of tests, a bench without it): documents go
  // unrecorded, and a document with a key is refused.
  diario::Acesso* diario = nullptr;
};

}  // namespace quorvelt
