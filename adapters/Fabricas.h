#pragma once
// The Linux adapters behind each port, one maker per adapter. PlataformaPadrao wires them.

#include <memory>

#include "devices/Plataforma.h"

namespace quorvelt {

// Serial port on termios; COMn is the device of the store key Portas/COMn.
std::unique_ptr<PortaSerial> NovaPortaSerial(Armazem& armazem);
// CUPS, or folder printers when the store key Sistema/Impressoras names a directory.
std::unique_ptr<ServicoImpressao> NovoServicoImpressao(Armazem& armazem);
// "LPT1:" as the device of the store key Portas/LPT1.
std::unique_ptr<PortaParalela> NovaPortaParalela(Armazem& armazem);
// The settings dialog frmParametro.
std::unique_ptr<DialogoParametros> NovoDialogo(Plataforma& plataforma);

}  // namespace quorvelt
