#pragma once
// The technician's test document: a short one on any device the component uses, in that
// device's own language, and what the device or its print server said after it.

#include <string>

#include "devices/Plataforma.h"
#include "diario/Registro.h"
#include "settings/Retrato.h"

namespace quorvelt {

// `dispositivo`: "COM1".."COM16" (text lines to the serial printer, with the line of
// `r.comm`), "LPT1" (a PPLA label), "padrao" (the default printer) or an installed printer's
// name ("ImpCheque", "ImpChq", "Laser", ...): "ImpCheque" gets text lines, any other raw
// printer a PPLB label, a page printer a page. Every document carries "ç ã õ é" and `salao`;
// labels and pages an Interleaved 2 of 5 bar code. The serial port and LPT1 ask their printer
// its state before and after where `r` says it speaks ESC/POS. Returns what was heard after
// the document; a device that cannot take it is a Falha, with nothing left open. `registro`
// is told of the document's first byte and of what the device said after the last.
std::string ImprimeTeste(Plataforma& p, const Retrato& r, PortaSerial& comm,
                         const std::string& dispositivo, const std::string& salao,
                         diario::Registro& registro = diario::SemRegistro());

}  // namespace quorvelt
