#pragma once
// Hands a text of any length to an open serial port in pieces no larger than its transmit
// buffer, waiting after each piece until the buffer has drained and letting window events run
// meanwhile.

#include <chrono>
#include <functional>
#include <string>

#include "devices/PortaSerial.h"
#include "platform/Ambiente.h"
#include "platform/Operador.h"

namespace quorvelt {

// How long the wait may go without a single byte leaving the buffer, unless the port has a limit
// of its own (PortaSerial::LimiteSemProgresso): `minimo`, or
// `bytesSemProgresso` byte-times at the port's speed when that is longer. A slow printer that
// still takes data is never cut off; only a line that stopped altogether is.
struct LimiteEspera {
  std::chrono::milliseconds minimo{10000};
  int bytesSemProgresso = 512;                     // a whole piece
  std::chrono::milliseconds semVelocidade{10000};  // when the port does not know its speed
  // The clock the limit is counted on; empty for the steady clock.
  std::function<std::chrono::steady_clock::time_point()> relogio;
};

// The span without progress after which the wait gives up, for a line of `bytesPorSegundo`
// (0 or less when unknown).
std::chrono::milliseconds EsperaSemProgresso(double bytesPorSegundo, const LimiteEspera& limite);

// The longest rest of a waiting sender between two polls, so the host's windows stay lively.
inline constexpr std::chrono::milliseconds kDescansoMaximo{50};
// With no windows to keep lively, the longest rest: the sender wakes a handful of times a
// second of line time, filling the system's queue each time.
inline constexpr std::chrono::milliseconds kDescansoSemJanelas{400};

// The rest between two polls of a waiting sender: the time a line of `bytesPorSegundo` needs to
// take the `pendentes` bytes still queued, from 1 ms up to `maximo` (the most, too, when the
// speed is unknown). The port wakes the sender earlier when it can take more.
std::chrono::milliseconds Descanso(int pendentes, double bytesPorSegundo,
                                   std::chrono::milliseconds maximo = kDescansoMaximo);

// Returns true when everything was handed over and has left the buffer. A failed hand-over,
// or a wait that runs out, drops what is queued and closes the port, and only then is shown to
// the operator with the exclamation icon: while the box is up the port is free for whoever the
// operator tries it with. The rest is not sent; the failure is also noted as the call's reason.
// A failure while reading the buffer's size or count passes to the caller, the port open.
bool EnviaSerial(PortaSerial& porta, const std::string& texto, Operador& operador,
                 LacoEventos& eventos, const LimiteEspera& limite = {});

// Sets the port number of the shared settings. A port never chosen (0, or -1 for none) is
// refused with the hint that the port is chosen in the settings dialog, the first thing a new
// install meets.
void DefinePorta(PortaSerial& porta, std::int16_t numero);

}  // namespace quorvelt
