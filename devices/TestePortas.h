#pragma once
// The serial port test of the settings dialog's "Testar": ports 1 to 4 in turn, a prompt, then
// the test text through EnviaSerial; an opening error is shown by its standard message.

#include <functional>
#include <string>

#include "devices/PortaSerial.h"
#include "platform/Ambiente.h"
#include "platform/Operador.h"

namespace quorvelt {

// "TESTE", CR, LF, six times: 42 characters.
std::string TextoTeste();

// Why a port did not receive the text: its number and the failure's full description (which
// names the device the port is mapped to), beyond the standard message the operator sees.
using FalhaDePorta = std::function<void(std::int16_t porta, const std::string& descricao)>;

// Runs the test with `settings` as the line settings; returns how many ports received the
// whole text.
int TestaPortas(PortaSerial& comm, const std::string& settings, Operador& operador,
                LacoEventos& eventos, const FalhaDePorta& aoFalhar = {});

}  // namespace quorvelt
