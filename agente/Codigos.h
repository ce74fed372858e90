#pragma once
// Bytes as text and back: the signatures' hex and the previews' base64.

#include <optional>
#include <string>
#include <string_view>

namespace quorvelt::agente {

std::string Hex(std::string_view bytes);
// Lower- or upper-case hex digits, two per byte; nothing for any other text.
std::optional<std::string> DeHex(std::string_view texto);
std::string Base64(std::string_view bytes);
// Whether two texts are equal, in a time that depends only on their lengths (a signature is
// never compared byte by byte up to its first difference).
bool IguaisEmTempoConstante(std::string_view a, std::string_view b);

}  // namespace quorvelt::agente
