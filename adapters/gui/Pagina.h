#pragma once
// The gui module's page: QPainter on QPdfWriter. The library reaches it through the module's
// entry; nothing else calls it.

#include <memory>

#include "devices/Documento.h"

namespace quorvelt::gui {

std::unique_ptr<Documento> NovaPaginaQt(Papel papel);

}  // namespace quorvelt::gui
