// What the library asks about the application object before the gui module is mapped. With no
// Qt Core in the process there is no application object to ask.

#include "adapters/modulos/Modulos.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"

namespace quorvelt::modulos {

// Asked under the lock a module holds while it makes the application, so the object is never
// read half built by another thread.
bool AplicacaoGrafica() {
  std::lock_guard trava(TravaAplicacao());
  ModuloQt* qt = QtSeHouver();
  return qt && qt->AplicacaoGrafica();
}

bool TalvezTela() {
  std::lock_guard trava(TravaAplicacao());
  ModuloQt* qt = QtSeHouver();
  return qt && qt->TemAplicacao() ? qt->AplicacaoGrafica() : TelaPeloAmbiente();
}

}  // namespace quorvelt::modulos

namespace quorvelt {

bool DialogoPodeAbrir() {
  ModuloGui* gui = modulos::GuiSe(modulos::TalvezTela, erro::kSemTela);
  return gui && gui->GaranteWidgets();
}

}  // namespace quorvelt
