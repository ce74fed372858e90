#pragma once
// The parallel port "LPT1:" as a character device: opened for writing, written, closed.
// Texts are UTF-8; the adapter writes one Windows-1252 byte per character.

#include <string>

namespace quorvelt {

class PortaParalela {
 public:
  virtual ~PortaParalela() = default;
  virtual void Open(const std::string& dispositivo) = 0;  // "LPT1:"
  virtual void Write(const std::string& texto) = 0;
  // Closing a port that is not open does nothing.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

}  // namespace quorvelt
