#pragma once
// The serial port on Linux: COMn is what the store key Portas/COMn names (default /dev/ttyS0
// for COM1 and so on): a terminal device, opened raw, non-blocking and exclusively, or a serial
// device server on the network, socket://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (the line
// settings go over the connection). The transport is chosen once, at the opening.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "adapters/ports/Transporte.h"
#include "adapters/ports/Transportes.h"
#include "devices/LinhaSerial.h"
#include "devices/PortaSerial.h"
#include "platform/Falha.h"
#include "settings/Armazem.h"

namespace quorvelt {

class PortaCom : public PortaSerial {
 public:
  // `semProgresso`: how long a send or the closing may wait without a byte leaving before it
  // gives up on what is still queued; by default it follows from the line speed.
  explicit PortaCom(Armazem& armazem,
                    std::optional<std::chrono::milliseconds> semProgresso = std::nullopt);
  ~PortaCom() override;
  PortaCom(const PortaCom&) = delete;
  PortaCom& operator=(const PortaCom&) = delete;

  void Settings(const std::string& texto) override;
  void CommPort(std::int16_t numero) override;
  void PortOpen(bool abrir) override;
  bool PortOpen() const override { return transporte_ != nullptr; }
  void Output(const std::string& texto) override;
  int OutBufferSize() override {
    return transporte_ ? transporte_->TamanhoBuffer() : kTamanhoBuffer;
  }
  int OutBufferCount() override;
  void AguardaSaida(std::chrono::milliseconds ate) override;
  double BytesPorSegundo() const override { return linha_.BytesPorSegundo(); }
  std::string Dispositivo() const override { return transporte_ ? dispositivo_ : std::string(); }
  std::optional<std::chrono::milliseconds> LimiteSemProgresso() const override {
    return semProgresso_;
  }
  std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                      std::chrono::milliseconds prazo) override;
  // What is still queued, ours and the system's, is dropped: the closing that follows does
  // not wait on it.
  void DescartaSaida() override;
  // Bytes the device sent that did not fit in the input buffer since the port opened: its
  // overruns.
  std::uint64_t Perdidos() const { return recepcao_.perdidos; }

  static constexpr int kTamanhoBuffer = 4096;
  static constexpr int kTamanhoBufferRede = 4096;
  // The input buffer: the most of what a device sent that is kept between two reads.
  static constexpr std::size_t kRecebidoMaximo = 4096;

 private:
  void Abre();
  // Waits, bounded, until the transport has set the line (a device server confirms it).
  void Negocia(Transporte& t);
  void Fecha();
  // Writes from the own queue what the device takes now; a dead line becomes a Falha.
  void Empurra(Transporte& t);
  // Reads what the device sent: a device server's answers, or a closed connection.
  // False when the other side has closed the connection.
  bool Escuta(Transporte& t);
  // What a poll reported: a dead line becomes a Falha.
  void Verifica(Transporte& t, short eventos);
  // Waits, under the rule without progress, until `feito` says so; false when nothing left for
  // the whole span.
  bool Espera(Transporte& t, const std::function<bool()>& feito);
  std::chrono::milliseconds SemProgresso() const;
  std::size_t Pendentes(const Transporte& t) const {
    return fila_.size() - enviados_ + t.Proprios();
  }
  [[noreturn]] void Falhou(const Problema& p);
  void Limpa();

  Armazem& armazem_;
  std::optional<std::chrono::milliseconds> semProgresso_;
  LinhaSerial linha_;
  std::int16_t porta_ = 0;
  std::string dispositivo_;
  std::unique_ptr<Transporte> transporte_;    // set only while open
  BufferRecepcao recepcao_{kRecebidoMaximo};  // what the device sent
  std::string fila_;            // bytes as the medium carries them, not yet taken by the device
  std::size_t enviados_ = 0;    // bytes at the front of fila_ already written
  std::optional<Falha> morta_;  // why the line died, kept until the port is closed
  bool descartada_ = false;     // what was queued was dropped: the closing waits for nothing
  // When the device was last read, and whether a wait has seen it say something since.
  std::chrono::steady_clock::time_point escutado_{};
  bool chegou_ = false;
};

}  // namespace quorvelt
