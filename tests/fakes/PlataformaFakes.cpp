// The process's default platform in the programs that link the core without the adapters: every
// fake, on one bench of its own.

#include "control/ModPrint.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {

Plataforma& PlataformaPadrao() {
  static fakes::Bancada bancada;
  return bancada.plataforma;
}

}  // namespace quorvelt
