#pragma once
// What the library asks of the Qt Core in the process. The qt module answers it where nothing
// else of ours maps Qt (a Qt host, a locale only Qt reads); the pagina module, which maps Qt Core
// for its pages, answers it itself, so a page's process maps no second module for it.

#include "adapters/modulos/Modulos.h"

namespace quorvelt::qt {

ModuloQt& NoProcesso();

}  // namespace quorvelt::qt
