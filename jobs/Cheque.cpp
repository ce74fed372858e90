#include "jobs/Cheque.h"

// Not built yet: every call reports that nothing was printed.
namespace quorvelt {
bool ImprimeCheque(Plataforma&, PortaSerial&, const std::string&, const std::string&,
                   const std::string&, const std::string&) {
  return false;
}
}  // namespace quorvelt
