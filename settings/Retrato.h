#pragma once
// The shared settings a job needs, copied at the moment of the call: a job reads its device and
// its port from here, never from the thread's settings, so its inputs are all in its signature.

#include <array>
#include <cstdint>
#include <string>

namespace quorvelt {

// Device type codes, the positions of the settings dialog's lists. A stored code outside the
// named ones stays as it is: it selects no device.
enum class TipoCaixinha : std::int16_t {
  Serial = 0,  // text to the serial slip printer
  Epson = 1,   // the system printer "ImpCheque"
};

enum class TipoCheque : std::int16_t {
  Serial = 0,  // escape-code stream to the serial check printer
  ImpChq = 1,  // a page on the system printer "ImpChq"
};

enum class TipoCarteirinha : std::int16_t {
  PplbModelo1 = 0,
  PplbModelo2 = 1,
  Ppla = 2,   // records to "LPT1:"
  Laser = 3,  // a page with drawn bars
};

// The month table: entry m - 1 holds month m in capitals, set in blanks to 15 characters.
const std::array<std::string, 12>& TabelaMeses();

// Built empty, a snapshot holds what a thread's settings hold before start-up: every code 0, no
// line settings, no port; the month table is always filled.
struct Retrato {
  TipoCaixinha caixinha = TipoCaixinha::Serial;                // gParImpCaixa
  TipoCheque cheque = TipoCheque::Serial;                      // gParImpCheque
  TipoCarteirinha carteirinha = TipoCarteirinha::PplbModelo1;  // gImprCart
  std::string comm;                                            // gComm
  std::int16_t serial = 0;                                     // gSerial
  std::array<std::string, 12> meses = TabelaMeses();           // gMeses
  // From the store's "Estado" section, read at the call for the devices the call may use:
  // whether the printer on the serial port in use (COMn of `serial`) and on LPT1 is asked its
  // real-time status, and how many seconds a document on the print server is followed.
  bool escposSerial = false;
  bool escposLpt1 = false;
  int esperaCups = 0;
};

// This thread's shared settings as they are now.
Retrato RetratoAtual();

}  // namespace quorvelt
