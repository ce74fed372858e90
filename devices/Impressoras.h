#pragma once
// The printer service over its installed printers: one current printer (the default at start),
// and on each printer its own open document. Making another printer current neither ends nor
// discards a document: it continues when its printer is current again, and only that printer's
// EndDoc or KillDoc ends it. Nothing is asked of the printers before the first call.

#include <functional>
#include <memory>

#include "devices/Destinos.h"
#include "devices/ServicoImpressao.h"

namespace quorvelt {

// Makes the printers' source at the first call that needs it.
using FazDestinos = std::function<std::unique_ptr<Destinos>()>;

std::unique_ptr<ServicoImpressao> NovasImpressoras(FazDestinos destinos, FazPagina pagina);

}  // namespace quorvelt
