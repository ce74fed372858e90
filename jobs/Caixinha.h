#pragma once
// The tip-slip job: batches of slips on the serial slip printer or the Epson "ImpCheque".

#include <string>

#include "devices/Plataforma.h"
#include "diario/Registro.h"
#include "settings/Retrato.h"

namespace quorvelt {

// Per-control state of a batch.
struct EstadoCaixinha {
  std::string vImpAnterior;    // printer current when an Epson batch began
  std::string vTextoCaixinha;  // the serial batch's text
  // For the journal: how many slips, the digest of an Epson batch's lines, and who was paid
  // what (shown only under [Diario] Detalhes=S).
  int quantas = 0;
  int recusadas = 0;  // slips left out of the batch (an amount or a header that cannot print)
  diario::Digesto digesto;
  std::string detalhes;
};

// Each call takes its device from `r.caixinha`, so a batch follows a change made in between.
bool CaixinhaInicia(Plataforma& p, const Retrato& r, EstadoCaixinha& e);
bool CaixinhaImprime(Plataforma& p, const Retrato& r, EstadoCaixinha& e,
                     const std::string& vNomeSalao, const std::string& vCodDempio,
                     const std::string& vValor, const std::string& vProf);
bool CaixinhaFinaliza(Plataforma& p, const Retrato& r, PortaSerial& comm, EstadoCaixinha& e,
                      diario::Registro& registro = diario::SemRegistro());
// The batch will not be printed (it was already): nothing of it stays open or collected, and
// the counter's printer is back.
void CaixinhaDescarta(Plataforma& p, const Retrato& r, EstadoCaixinha& e);

}  // namespace quorvelt
