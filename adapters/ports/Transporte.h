#pragma once
// One byte stream to a device, whatever carries it: a device file (a terminal, a parallel port,
// a USB printer, a file or FIFO standing in for one), a raw TCP connection (socket://HOST:PORT)
// or a serial device server that takes the line settings (rfc2217://HOST:PORT). The stored
// address chooses the transport once, at the opening; the serial port and LPT1 run over it
// alike. Nothing here waits: the ports decide how long to wait, through Esvazia.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/system/Motivos.h"
#include "devices/LinhaSerial.h"
#include "devices/Rfc2217.h"

namespace quorvelt {

// Why a transport could not do what was asked; the port says it in its own words.
struct Problema {
  enum class Tipo {
    Endereco,  // the stored value names nothing reachable (`motivo`)
    Conexao,   // the host does not take the connection (`motivo`)
    Sistema,   // the system refused, errno `erro`, during `fase`
    Linha,     // a device server did not set the line as asked (`motivo`)
  };
  Tipo tipo;
  int erro = 0;
  motivos::Fase fase = motivos::Fase::Escrevendo;
  std::string motivo;
};

// What a device sent, kept as a serial port keeps it: a buffer of a fixed size, and what does
// not fit is dropped and counted as an overrun, however much the device sends.
struct BufferRecepcao {
  explicit BufferRecepcao(std::size_t limite) : tamanho(limite) {}
  // Keeps what fits of `bytes`; the rest is lost.
  void Junta(std::string_view bytes);
  void Esvazia() { dados.clear(); }

  std::string dados;
  std::size_t tamanho;
  std::uint64_t perdidos = 0;  // bytes dropped because the buffer was full
};

// The most a transport reads in one call: a device that never stops sending is read a piece at
// each wake-up, never in an endless loop.
inline constexpr std::size_t kLeituraMaxima = 256 * 1024;

class Transporte {
 public:
  virtual ~Transporte() = default;

  // The data as this medium carries it (over RFC 2217 every 0xFF doubled).
  virtual std::string Prepara(std::string bytes) const { return bytes; }
  // Sets the line: a terminal's own settings, a device server's over the connection (then
  // LinhaPronta tells when it answered), nothing on a raw connection or a file.
  virtual void Configura(const LinhaSerial& linha) = 0;
  // True once the line asked for is set; a Problema when it will not be.
  virtual bool LinhaPronta() { return true; }
  // What a wait for LinhaPronta that ran out says.
  virtual std::string MotivoDaLinha() const { return {}; }
  // Where a device server stands on the line asked for, for a technician to read; empty on a
  // medium that has no server to set the line.
  virtual std::optional<rfc2217::Sessao::Linha> LinhaDoServidor() const { return std::nullopt; }

  // Writes from `dados` what the device takes now, after the medium's own commands; the count
  // taken from `dados`, 0 when it takes none now. A dead line is a Problema.
  virtual std::size_t Escreve(std::string_view dados) = 0;
  // The medium's own bytes still to go (Telnet commands and answers).
  virtual std::size_t Proprios() const { return 0; }
  // Who is shown the medium's own bytes as they go (`enviados`) and come, apart from the
  // device's: a trace. Only a medium that has bytes of its own calls it.
  using Observador = std::function<void(bool enviados, std::string_view bytes)>;
  virtual void Observa(Observador observador) { (void)observador; }
  // Bytes the system has taken and the device has not yet. On a connection whose other side
  // holds back (its window closed), also what it took and its line has not carried yet at the
  // line's speed: the other side only says it took more once its own buffer has room again,
  // often many seconds later, and meanwhile those bytes are going out of it.
  virtual std::size_t NoSistema() const = 0;
  // The span without progress after which the port gives up. A connection credits what its
  // other side took all at once, before it ever showed its device reads, for a few such spans
  // at most: a device server that never reads is then told apart from one that prints slowly.
  virtual void DefineSemProgresso(std::chrono::milliseconds span) { (void)span; }

  // Reads what the device sent, without waiting and at most kLeituraMaxima of it, into
  // `recepcao`. False when the other side has closed the connection; a failed one is a Problema.
  virtual bool Recebe(BufferRecepcao& recepcao) = 0;
  // Whether Recebe gives the device's own bytes (a terminal, a connection); a file or a
  // parallel port written only gives none.
  virtual bool LeDoAparelho() const { return true; }
  // Drops what the device sent and the system still holds, unread.
  virtual void DescartaEntrada() {}
  // The status lines of a parallel-port device (LPGETSTATUS); empty where there are none.
  virtual std::optional<int> LinhasDeEstado() { return std::nullopt; }

  // The events a poll on Fd() waits for, with `dados` waiting to be written; with `resposta`
  // the device's answer is awaited, so what it sends wakes the wait.
  virtual short Eventos(bool dados, bool resposta = false) const = 0;
  // What a poll reported: a hang-up or an error is a Problema when it means a dead line
  // (`pendente`: data is still waiting to go).
  virtual void Verifica(short eventos, bool pendente) = 0;
  virtual int Fd() const = 0;
  // How much a sender hands over at once.
  virtual int TamanhoBuffer() const = 0;
  // Waits, at most `limite`, until the transmitter itself is empty (the bytes in a UART's or
  // a USB adapter's own FIFO went out), once nothing is left in the system's queue.
  virtual void Drena(std::chrono::milliseconds limite) { (void)limite; }
  // Closes; with `descartar`, what has not left is dropped. Returns the errno of a device that
  // reported an error at closing (it may not have taken the last bytes), or 0.
  virtual int Fecha(bool descartar) = 0;
};

// What the port is, for the transports that only one of them may use and the way it opens a
// device file.
enum class UsoDaPorta { Serial, Paralela };

// The transport the stored value `valor` names, open: a device path, socket:// or (for a serial
// port only) rfc2217://. A serial port sets its line through Configura next. When the
// environment's QUORVELT_RASTRO asks for a trace, the transport is one that writes every byte
// and event to it under the port's name `porta` ("COM1", "LPT1").
std::unique_ptr<Transporte> AbreTransporte(const std::string& valor, UsoDaPorta uso,
                                           const std::string& porta = {});

// The wait until everything queued has left, written once for every port: `passo` writes what
// the device takes now and returns what is still pending (anywhere: the port's queue, the
// system's); `espera` sleeps for at most the span it is given, until the device may take more.
// False when nothing has left for `limite`.
bool Esvazia(const std::function<std::size_t()>& passo,
             const std::function<void(std::chrono::milliseconds)>& espera,
             std::chrono::milliseconds limite);

}  // namespace quorvelt
