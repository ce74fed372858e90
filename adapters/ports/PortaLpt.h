#pragma once
// "LPT1:" on Linux: the character device named by the store key Portas/LPT1 (a parallel port,
// a USB printer class device, or a file or FIFO standing in for one), or a network printer's raw
// port, socket://HOST:PORT.

#include <chrono>
#include <memory>
#include <string>

#include "adapters/ports/Transporte.h"
#include "devices/PortaParalela.h"
#include "settings/Armazem.h"

namespace quorvelt {

// How long a card may wait on a printer that takes no byte at all before the job gives up:
// long enough for the operator to put a new label roll in and close the lid, short enough that
// the host does not look dead.
inline constexpr std::chrono::milliseconds kParalelaSemProgresso{30000};

class PortaLpt : public PortaParalela {
 public:
  explicit PortaLpt(Armazem& armazem,
                    std::chrono::milliseconds semProgresso = kParalelaSemProgresso);
  ~PortaLpt() override;
  PortaLpt(const PortaLpt&) = delete;
  PortaLpt& operator=(const PortaLpt&) = delete;

  void Open(const std::string& dispositivo) override;
  // Returns once the device has taken every byte; a device that takes none for the span is a
  // Falha, and what it did take is not sent again.
  void Write(const std::string& texto) override;
  // On the network, waits (under the same limit) until the printer has taken every byte.
  void Close() override;
  bool IsOpen() const override { return transporte_ != nullptr; }
  std::optional<int> LinhasDeEstado() override;
  std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                      std::chrono::milliseconds prazo) override;

  // The most of what a printer sent that is kept between two reads.
  static constexpr std::size_t kRecebidoMaximo = 4096;

 private:
  void Escreve(const std::string& bytes);
  // Reads what the printer sent; a closed connection means the rest would be lost.
  void Escuta();
  [[noreturn]] void Parou();

  Armazem& armazem_;
  std::chrono::milliseconds semProgresso_;
  std::string caminho_;
  std::unique_ptr<Transporte> transporte_;  // set only while open
  bool rede_ = false;
  BufferRecepcao recepcao_{kRecebidoMaximo};  // what the printer sent
  bool falhou_ = false;                       // a write failed since the opening
};

}  // namespace quorvelt
