// The printer service on this machine: CUPS, or folder printers when the store key
// Sistema/Impressoras names a directory (read at the first call that needs the printers), with
// pages drawn by Qt.

#include "devices/Impressoras.h"
#include "adapters/ports/Rastro.h"
#include "adapters/system/Fabricas.h"

namespace quorvelt {

std::unique_ptr<ServicoImpressao> NovoServicoImpressao(Armazem& armazem) {
  return NovasImpressoras(
      [&armazem] {
        const std::string pasta = armazem.Le("Sistema", "Impressoras", "");
        // The raw documents are traced here, the one place both kinds of printer meet.
        return DestinosRastreados(pasta.empty() ? NovosDestinosCups() : NovosDestinosPasta(pasta));
      },
      NovaPagina);
}

}  // namespace quorvelt
