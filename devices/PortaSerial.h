#pragma once
// A serial port in the shape of the comm control the jobs were written against. Texts are UTF-8
// here; the adapter sends them as Windows-1252 bytes. Every failure is a Falha.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelt {

// A port that changes a device's line settings keeps their restore in platform/Desfazer.h
// while it is open (registered once the line is set, released when closing puts it back), so
// a program killed by a signal in the middle of a send still leaves the line as it found it.
class PortaSerial {
 public:
  virtual ~PortaSerial() = default;

  // "speed,parity,data,stop", e.g. "9600,n,8,1". Set before opening.
  virtual void Settings(const std::string& texto) = 0;
  // 1 for COM1 and so on. Set while the port is closed.
  virtual void CommPort(std::int16_t numero) = 0;
  virtual void PortOpen(bool abrir) = 0;
  virtual bool PortOpen() const = 0;
  // Queues the text and returns at once; valid only while open.
  virtual void Output(const std::string& texto) = 0;
  virtual int OutBufferSize() = 0;
  // Bytes handed over and not yet on the line.
  virtual int OutBufferCount() = 0;

  // Sleeps until the port can take more or the span passes; lets a waiting sender rest
  // between polls instead of spinning.
  virtual void AguardaSaida(std::chrono::milliseconds ate) { (void)ate; }
  // Bytes per second of the line as set, for time limits; 0 when unknown.
  virtual double BytesPorSegundo() const { return 0.0; }
  // How long the line may stand still before a sender gives up on it, when the port was given
  // a limit of its own (the same one its closing keeps); empty for the sender's rule.
  virtual std::optional<std::chrono::milliseconds> LimiteSemProgresso() const {
    return std::nullopt;
  }
  // Drops what was handed over and has not gone out yet (the comm control's OutBufferCount = 0),
  // so that closing after a line that stopped does not wait on it again. A port that cannot
  // drop its queue leaves it to the closing's own wait.
  virtual void DescartaSaida() {}
  // The device the open port is mapped to ("/dev/ttyS0"), so that a failure can name it; empty
  // when closed or unknown.
  virtual std::string Dispositivo() const { return {}; }

  // A question to the device and its answer, for printers that tell their state: sends
  // `pedido` byte for byte (no code page), after what is still queued, and reads what the
  // device answers into at most `maximo` bytes, until that many came or `prazo` passed (counted
  // from the moment the question left). Bytes the device sent before the question are dropped
  // first, so an old answer is never taken for this one. Gives what arrived, possibly nothing;
  // empty when this port cannot read from its device. Valid only while open.
  virtual std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                              std::chrono::milliseconds prazo) {
    (void)pedido, (void)maximo, (void)prazo;
    return std::nullopt;
  }
};

}  // namespace quorvelt
