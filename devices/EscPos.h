#pragma once
// The ESC/POS bytes the component writes and reads back, named once: the command introducers and
// the real-time status (DLE EOT n), each as the language's command reference gives it. The jobs,
// the status decoder, the virtual printer's answers and the preview all read them here.

#include <cstdint>

namespace quorvelt::escpos {

// --- command introducers ---
inline constexpr std::uint8_t kEsc = 0x1B;  // ESC: the print commands (ESC @, ESC ! n, ...)
inline constexpr std::uint8_t kGs = 0x1D;   // GS: the character size and the cut (GS ! n, GS V m)
inline constexpr std::uint8_t kDle = 0x10;  // DLE: the real-time commands, answered at once
inline constexpr std::uint8_t kEot = 0x04;  // DLE EOT n: real-time status transmission
inline constexpr std::uint8_t kEnq = 0x05;  // DLE ENQ n: real-time request to the printer

// --- DLE EOT n: which status is asked ---
inline constexpr std::uint8_t kEstadoImpressora = 1;  // n = 1: printer status
inline constexpr std::uint8_t kEstadoOffline = 2;     // n = 2: offline cause
inline constexpr std::uint8_t kEstadoErros = 3;       // n = 3: error status
inline constexpr std::uint8_t kEstadoPapel = 4;       // n = 4: roll paper sensor

// --- the answer byte, for every n: bits 1 and 4 set, bits 0 and 7 clear ---
inline constexpr std::uint8_t kBitsFixos = 0x12;    // bits 1 and 4 (fixed: set)
inline constexpr std::uint8_t kMascaraFixa = 0x93;  // bits 0, 1, 4 and 7 (fixed in every answer)

// n = 1, printer status: bit 3 off line.
inline constexpr std::uint8_t kForaDeLinha = 0x08;
// n = 2, offline cause: bit 2 cover open, bit 5 printing stopped at paper end, bit 6 an error.
inline constexpr std::uint8_t kTampaAberta = 0x04;
inline constexpr std::uint8_t kParouSemPapel = 0x20;
inline constexpr std::uint8_t kErro = 0x40;
// n = 4, roll paper sensor: bits 2-3 paper near end, bits 5-6 paper end.
inline constexpr std::uint8_t kPapelAcabando = 0x0C;
inline constexpr std::uint8_t kSemPapel = 0x60;

}  // namespace quorvelt::escpos
