#pragma once
// The parallel port "LPT1:" as a character device: opened for writing, written, closed.
// Texts are UTF-8; the adapter writes one Windows-1252 byte per character.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelt {

class PortaParalela {
 public:
  virtual ~PortaParalela() = default;
  virtual void Open(const std::string& dispositivo) = 0;  // "LPT1:"
  virtual void Write(const std::string& texto) = 0;
  // Closing a port that is not open does nothing.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // The status lines of a parallel-port device while open, as its driver gives them (the bits
  // of devices/Estado.h); empty where there are none: a file, a FIFO, a network printer.
  virtual std::optional<int> LinhasDeEstado() { return std::nullopt; }
  // A question to the device and its bounded answer, as PortaSerial::Pergunta; empty when this
  // port cannot read from its device.
  virtual std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                              std::chrono::milliseconds prazo) {
    (void)pedido, (void)maximo, (void)prazo;
    return std::nullopt;
  }
};

}  // namespace quorvelt
