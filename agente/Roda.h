#pragma once
// `modprint agente`: the station's agent, from the store's [Agente] section to the broker and
// back, until it is stopped (SIGTERM, SIGINT) or, with `umaVez`, once what was waiting ran.
// Logs are stderr lines with the journal's priority prefixes ("<6>", "<4>", "<3>").

#include "agente/ImpressorModPrint.h"

namespace quorvelt::agente {

// `desenha` draws the pictures a job asks for; `substituto` makes the serial printer's stand-in
// for a "previa" job. 0 when it ran and stopped as asked; 1 when the
// broker could not be reached (--uma-vez) or the module could not be loaded; 2 for settings that
// cannot work (the reason on stderr).
int Roda(bool umaVez, const Desenha& desenha, const NovoSubstituto& substituto = {});

}  // namespace quorvelt::agente
