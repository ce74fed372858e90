#include "adapters/pagina/Aplicacao.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorvelt::pagina {

void GaranteDiretorioDeExecucao() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (v && *v) return;
  const std::string dir = "/tmp/runtime-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
}

}  // namespace quorvelt::pagina
