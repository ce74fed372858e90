#pragma once
// The line settings of a serial port, read from the comm control's "speed,parity,data,stop".

#include <array>
#include <string>

namespace quorvelt {

// The speeds the comm control offers that every UART driver and device server takes.
inline constexpr std::array<int, 11> kVelocidades{110,  300,   600,   1200,  2400,  4800,
                                                  9600, 19200, 38400, 57600, 115200};
bool VelocidadeConhecida(int bps);

// A line-settings text once read: "9600,n,8,1".
struct LinhaSerial {
  int velocidade = 9600;  // bits per second
  char paridade = 'n';    // n, e, o, m, s
  int dados = 8;          // 5..8
  int paradasVezes2 = 2;  // stop bits times two: 2, 3 (1.5) or 4
  // Bytes per second on the wire: start bit, data, parity, stop bits.
  double BytesPorSegundo() const;
};

// Reads "speed,parity,data,stop"; a text that cannot be applied is a Falha (380) and nothing
// else happens. 1.5 stop bits go with 5 data bits only and 2 with 6 to 8, as the UART has them.
LinhaSerial LeSettings(const std::string& texto);
// The line as the comm control writes it: "9600,n,8,1", "110,n,5,1.5".
std::string TextoLinha(const LinhaSerial& linha);

}  // namespace quorvelt
