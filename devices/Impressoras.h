#pragma once
// The printer service over its installed printers: one current printer (the default at start)
// and the document under way on it. Nothing is asked of the printers before the first call.

#include <functional>
#include <memory>

#include "devices/Destinos.h"
#include "devices/ServicoImpressao.h"

namespace quorvelt {

// Makes the printers' source at the first call that needs it.
using FazDestinos = std::function<std::unique_ptr<Destinos>()>;
// A new page of that paper.
using FazPagina = std::function<std::unique_ptr<Documento>(Papel)>;

std::unique_ptr<ServicoImpressao> NovasImpressoras(FazDestinos destinos, FazPagina pagina);

}  // namespace quorvelt
