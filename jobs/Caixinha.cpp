#include "jobs/Caixinha.h"

// Not built yet: every call reports that nothing was printed.
namespace quorvelt {
bool CaixinhaInicia(Plataforma&, EstadoCaixinha&) {
  return false;
}
bool CaixinhaImprime(Plataforma&, EstadoCaixinha&, const std::string&, const std::string&,
                     const std::string&, const std::string&) {
  return false;
}
bool CaixinhaFinaliza(Plataforma&, PortaSerial&, EstadoCaixinha&) {
  return false;
}
}  // namespace quorvelt
