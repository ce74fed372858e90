#pragma once
// Runs another program of the machine and waits for it, as the demo does to turn its PDFs into
// pictures.

#include <string>
#include <vector>

namespace quorvelt {

// Runs `argumentos[0]` (looked up on PATH) with the rest as its arguments, its outputs shared
// with this process. True when it ran and exited with status 0.
bool RodaPrograma(const std::vector<std::string>& argumentos);
// Whether PATH has an executable of this name, as RodaPrograma would look for it.
bool NoCaminho(const std::string& programa);

}  // namespace quorvelt
