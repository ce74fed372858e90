// The qt module: what the library asks of Qt Core, mapped only where Qt Core is in the process
// already (a Qt host) and no pagina module answers it, or for a locale only Qt can read.

#include "adapters/modulos/Modulos.h"
#include "adapters/qt/QtNoProcesso.h"

quorvelt::ModuloQt* quorvelt_modulo_qt(int revisao) {
  return revisao == quorvelt::kRevisaoModulos ? &quorvelt::qt::NoProcesso() : nullptr;
}
