#pragma once
// A private cupsd started by tests/cups/cupsd-privado.sh, and a process's way to it.

#include <cups/cups.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/adapters/Impressoras.h"

namespace quorvelt::teste {

// Starts one with `cupsd-privado.sh start ARGS` and returns what the script exported: the
// server (QUORVELT_TEST_CUPS_SERVER), its folder, its capture folder and its process id. Empty
// when it did not start.
inline std::map<std::string, std::string> IniciaCupsdPrivado(const std::string& args = "") {
  std::istringstream s(
      Saida(QUORVELT_SOURCE_DIR "/tests/cups/cupsd-privado.sh start " + args + " 2>/dev/null"));
  std::map<std::string, std::string> vars;
  for (std::string l; std::getline(s, l);) {
    const std::string p = "export ";
    const auto igual = l.find("='");
    if (l.rfind(p, 0) != 0 || igual == std::string::npos) continue;
    vars[l.substr(p.size(), igual - p.size())] = l.substr(igual + 2, l.size() - igual - 3);
  }
  return vars;
}

// Every CUPS request of this process goes to `servidor`, and no default of the user's applies.
inline void UsaServidor(const std::string& servidor) {
  ::unsetenv("PRINTER");
  ::unsetenv("LPDEST");
  ::setenv("CUPS_SERVER", servidor.c_str(), 1);
  cupsSetServer(servidor.c_str());
}

}  // namespace quorvelt::teste
