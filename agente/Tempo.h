#pragma once
// Instants as jobs carry them: ISO 8601 with a date, a time and a zone ("2027-01-04T10:02:00Z",
// "2027-01-04T07:02:00.250-03:00"). A time without a zone is refused: the salon's server and
// the counter may not share one.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelt::agente {

using Instante = std::chrono::system_clock::time_point;

std::optional<Instante> LeInstante(std::string_view texto);
// UTC, to the millisecond: "2027-01-04T10:02:00.000Z".
std::string EscreveInstante(Instante t);

}  // namespace quorvelt::agente
