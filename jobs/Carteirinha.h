#pragma once
// The membership-card job: PPLB labels, PPLA to "LPT1:", or a page with drawn bars.

#include <string>
#include <vector>

#include "devices/Plataforma.h"
#include "diario/Registro.h"
#include "settings/Retrato.h"

namespace quorvelt {

// The PPLB label as printed lines, for modelo1 (13 lines) or, with `modelo2`, 14 lines with
// "JF" and both fields 60 dots lower. NAME and CODE lose the blanks around them, then every
// double quote, backslash and control character, so no field can end its command.
std::vector<std::string> LinhasPplb(bool modelo2, const std::string& vCodigo,
                                    const std::string& vNome);

// The six PPLA records for "LPT1:", each ending in CR LF. NAME and CODE lose the blanks around
// them, then every control character.
std::vector<std::string> LinhasPpla(const std::string& vCodigo, const std::string& vNome);

// Prints one card on the device `r.carteirinha` chooses, with the busy pointer meanwhile. True when
// the job reached its end (also for a type that names no device); false on any failure, after
// which no document is left open and "LPT1:" is closed. Shows no message.
bool ImprimeCarteirinha(Plataforma& p, const Retrato& r, const std::string& vCodigo,
                        const std::string& vNome,
                        diario::Registro& registro = diario::SemRegistro());

}  // namespace quorvelt
