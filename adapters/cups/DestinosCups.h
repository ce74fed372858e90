#pragma once
// The cups module's printers: the CUPS server libcups is configured for (CUPS_SERVER,
// client.conf, the local socket). The library reaches them through the module's entry.

#include <memory>

#include "devices/Destinos.h"

namespace quorvelt::cups {

std::unique_ptr<Destinos> NovosDestinosLibcups();

}  // namespace quorvelt::cups
