#pragma once
// The tip-slip job: batches of slips on the serial slip printer or the Epson "ImpCheque".

#include <string>

#include "control/Plataforma.h"

namespace quorvelt {

// Per-control state of a batch.
struct EstadoCaixinha {
  std::string vImpAnterior;    // printer current when an Epson batch began
  std::string vTextoCaixinha;  // the serial batch's text
};

bool CaixinhaInicia(Plataforma& p, EstadoCaixinha& e);
bool CaixinhaImprime(Plataforma& p, EstadoCaixinha& e, const std::string& vNomeSalao,
                     const std::string& vCodDempio, const std::string& vValor,
                     const std::string& vProf);
bool CaixinhaFinaliza(Plataforma& p, PortaSerial& comm, EstadoCaixinha& e);

}  // namespace quorvelt
