#include "jobs/Carteirinha.h"

// Not built yet: every call reports that nothing was printed.
namespace quorvelt {
bool ImprimeCarteirinha(Plataforma&, const std::string&, const std::string&) {
  return false;
}
}  // namespace quorvelt
