#pragma once
// The settings dialog as the gui module's entry hands it over (defined with frmParametro, in
// dialog/): modal, on the thread's shared settings, raising what an event handler raised.

#include <memory>

#include "devices/Plataforma.h"

namespace quorvelt {

std::unique_ptr<DialogoParametros> NovoFrmParametro(Plataforma& plataforma);

}  // namespace quorvelt
