#pragma once
// The check job: a serial check printer stream, or the page on the printer "ImpChq".

#include <string>

#include "control/Plataforma.h"

namespace quorvelt {

bool ImprimeCheque(Plataforma& p, PortaSerial& comm, const std::string& vValor,
                   const std::string& vtxtData, const std::string& vNumCheque,
                   const std::string& gRazaoSocSalao);

}  // namespace quorvelt
