#pragma once
// Interleaved 2 of 5: a member code as its element string, one "0" (narrow) or "1" (wide) per
// element, bars at odd positions and spaces at even ones, start "0000" and stop "100".

#include <string>

namespace quorvelt {

// The code is used exactly as given: an odd number of characters gets one leading "0", and
// any character that is not a digit (a blank, a letter) counts as 0. Never fails.
std::string CodificaBarras(std::string vCodigo);

}  // namespace quorvelt
