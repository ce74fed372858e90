#pragma once
// Interleaved 2 of 5: a member code as its element string, one "0" (narrow) or "1" (wide) per
// element, bars at odd positions and spaces at even ones, start "0000" and stop "100".

#include <array>
#include <string>
#include <string_view>

namespace quorvelt {

// The symbology's table: the five elements of each digit, two of them wide ("1"), and the
// start and stop patterns. The encoder and the preview's reader both use it.
inline constexpr std::array<std::string_view, 10> kPadroes2de5{
    "00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010", "01010"};
inline constexpr std::string_view kInicio2de5 = "0000";  // narrow bar, space, bar, space
inline constexpr std::string_view kFim2de5 = "100";      // wide bar, narrow space, narrow bar

// The code is used exactly as given: an odd number of characters gets one leading "0", and
// any character that is not a digit (a blank, a letter) counts as 0. Never fails.
std::string CodificaBarras(std::string vCodigo);

}  // namespace quorvelt
