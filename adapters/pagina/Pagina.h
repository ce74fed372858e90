#pragma once
// The pagina module's page: QPainter on QPdfWriter, over Qt Gui alone. The library reaches it
// through the module's entry; nothing else calls it.

#include <memory>

#include "devices/Documento.h"

namespace quorvelt::pagina {

std::unique_ptr<Documento> NovaPaginaQt(Papel papel);

}  // namespace quorvelt::pagina
