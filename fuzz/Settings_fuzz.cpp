// Any line-settings text, as the store or the settings dialog may hold it: either a line the
// UART can make, applied to the terminal exactly as read, or a Falha 380 whose message carries
// no control character of the text.

#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "adapters/ports/PortaCom.h"
#include "fuzz/Exige.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace {

speed_t Codigo(int bps) {
  switch (bps) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      std::abort();  // a speed the port never accepts
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvelt;
  const std::string texto(reinterpret_cast<const char*>(data), size);
  LinhaSerial l;
  try {
    l = LeSettings(texto);
  } catch (const Falha& f) {
    Exige(f.numero() == erro::kValorInvalido);
    for (unsigned char c : f.descricao()) Exige(c >= 0x20 && c != 0x7F);
    return 0;
  }
  Exige(std::string_view("neoms").find(l.paridade) != std::string_view::npos);
  Exige(l.dados >= 5 && l.dados <= 8);
  Exige(l.paradasVezes2 == 2 || (l.paradasVezes2 == 3 && l.dados == 5) ||
        (l.paradasVezes2 == 4 && l.dados > 5));

  // The line read back from its plain text is the same line.
  const char* paradas = l.paradasVezes2 == 2 ? "1" : l.paradasVezes2 == 3 ? "1.5" : "2";
  const LinhaSerial de = LeSettings(std::to_string(l.velocidade) + "," + l.paridade + "," +
                                    std::to_string(l.dados) + "," + paradas);
  Exige(de.velocidade == l.velocidade && de.paridade == l.paridade && de.dados == l.dados &&
        de.paradasVezes2 == l.paradasVezes2);

  termios t{};
  t.c_iflag = t.c_oflag = t.c_lflag = t.c_cflag = ~tcflag_t{0};
  MontaTermios(l, t);
  const tcflag_t tamanhos[] = {CS5, CS6, CS7, CS8};
  Exige((t.c_cflag & CSIZE) == tamanhos[l.dados - 5]);
  Exige(((t.c_cflag & PARENB) != 0) == (l.paridade != 'n'));
  Exige(((t.c_cflag & CMSPAR) != 0) == (l.paridade == 'm' || l.paridade == 's'));
  Exige(((t.c_cflag & CSTOPB) != 0) == (l.paradasVezes2 > 2));
  Exige((t.c_cflag & CRTSCTS) == 0 && (t.c_iflag & (IXON | IXOFF)) == 0);
  Exige((t.c_oflag & OPOST) == 0 && (t.c_lflag & (ICANON | ECHO | ISIG)) == 0);
  Exige(cfgetospeed(&t) == Codigo(l.velocidade) && cfgetispeed(&t) == Codigo(l.velocidade));
  const double bps = l.BytesPorSegundo();
  Exige(bps > 0 && bps <= l.velocidade / 7.0);
  return 0;
}
