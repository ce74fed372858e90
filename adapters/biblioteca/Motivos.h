#pragma once
// What the system said about a device, in the operator's words: the one table of errno values
// for the serial port, LPT1 and the network devices behind either.

#include <string>

namespace quorvelt::motivos {

enum class Porta { Serial, Paralela };
// What was being done when errno was set: over a serial line a failed write reads otherwise
// than a failed opening.
enum class Fase { Abrindo, Configurando, Escrevendo };

std::string DoSistema(int e, Porta porta, Fase fase);
// A refused, dropped or unreachable connection; 0 is an orderly close by the other side.
std::string DaRede(int e);

}  // namespace quorvelt::motivos
