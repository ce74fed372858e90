// What the library asks about the application object before the gui module is mapped. With no
// Qt Core in the process there is no application object to ask.

#include "adapters/modulos/Modulos.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"

namespace quorvelt::modulos {

bool AplicacaoGrafica() {
  ModuloQt* qt = QtSeHouver();
  return qt && qt->AplicacaoGrafica();
}

bool TalvezTela() {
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
