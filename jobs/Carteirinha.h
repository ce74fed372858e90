#pragma once
// The membership-card job: PPLB labels, PPLA to "LPT1:", or a page with drawn bars.

#include <string>

#include "control/Plataforma.h"

namespace quorvelt {

bool ImprimeCarteirinha(Plataforma& p, const std::string& vCodigo, const std::string& vNome);

}  // namespace quorvelt
