// The modules linked into the test program itself, for the tests that drive the dialog's
// window in their own process: the same entries the loader would reach in the files.

#include "adapters/Modulos.h"

namespace quorvelt::modulos {

std::string Pasta() {
  return {};
}

ModuloGui& Gui(int) {
  return *quorvelt_modulo_gui(kRevisaoModulos);
}

ModuloCups& Cups(int) {
  return *quorvelt_modulo_cups(kRevisaoModulos);
}

ModuloGui* GuiSe(bool (*)(), int numero) {
  return &Gui(numero);
}

}  // namespace quorvelt::modulos
