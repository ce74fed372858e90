#pragma once
// The serial port on Linux termios: COMn is the device named by the store key Portas/COMn
// (default /dev/ttyS0 for COM1 and so on), opened raw, non-blocking and exclusively.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "devices/PortaSerial.h"
#include "settings/Armazem.h"

namespace quorvelt {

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

// Turns `t` into the raw line of `linha`: no input or output processing, no echo, no signals,
// no handshaking, modem lines ignored, reads that never wait.
void MontaTermios(const LinhaSerial& linha, termios& t);

class SerialPosix : public PortaSerial {
 public:
  // `semProgresso`: how long a send or the closing may wait without a byte leaving before it
  // gives up on what is still queued; by default it follows from the line speed.
  explicit SerialPosix(Armazem& armazem,
                       std::optional<std::chrono::milliseconds> semProgresso = std::nullopt);
  ~SerialPosix() override;
  SerialPosix(const SerialPosix&) = delete;
  SerialPosix& operator=(const SerialPosix&) = delete;

  void Settings(const std::string& texto) override;
  void CommPort(std::int16_t numero) override;
  void PortOpen(bool abrir) override;
  bool PortOpen() const override { return fd_ >= 0; }
  void Output(const std::string& texto) override;
  int OutBufferSize() override { return kTamanhoBuffer; }
  int OutBufferCount() override;
  void AguardaSaida(std::chrono::milliseconds ate) override;
  double BytesPorSegundo() const override { return linha_.BytesPorSegundo(); }
  std::string Dispositivo() const override { return fd_ >= 0 ? dispositivo_ : std::string(); }
  std::optional<std::chrono::milliseconds> LimiteSemProgresso() const override {
    return semProgresso_;
  }

  static constexpr int kTamanhoBuffer = 512;

 private:
  void Abre();
  void Fecha();
  // Writes from the own queue what the device takes now; a dead line becomes a Falha.
  void Empurra();
  int FilaDoKernel() const;
  std::size_t Pendentes() const { return fila_.size() - enviados_; }
  void Falhou(int erro);

  Armazem& armazem_;
  std::optional<std::chrono::milliseconds> semProgresso_;
  LinhaSerial linha_;
  std::int16_t porta_ = 0;
  std::string dispositivo_;
  int fd_ = -1;
  std::string fila_;          // Windows-1252 bytes handed over, not yet taken by the device
  std::size_t enviados_ = 0;  // bytes at the front of fila_ already written
  int erro_ = 0;              // errno of a dead line, kept until the port is closed
  bool erroContado_ = false;  // the caller has already been told of erro_
};

}  // namespace quorvelt
