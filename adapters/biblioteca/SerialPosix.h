#pragma once
// The serial port on Linux termios: COMn is the device named by the store key Portas/COMn
// (default /dev/ttyS0 for COM1 and so on), opened raw, non-blocking and exclusively. The key may
// also name a serial device server: socket://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (the
// line settings go over the connection).

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "devices/LinhaSerial.h"
#include "devices/Rfc2217.h"
#include "devices/PortaSerial.h"
#include "settings/Armazem.h"

namespace quorvelt {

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
  int OutBufferSize() override {
    return meio_ == Meio::Terminal ? kTamanhoBuffer : kTamanhoBufferRede;
  }
  int OutBufferCount() override;
  void AguardaSaida(std::chrono::milliseconds ate) override;
  double BytesPorSegundo() const override { return linha_.BytesPorSegundo(); }
  std::string Dispositivo() const override { return fd_ >= 0 ? dispositivo_ : std::string(); }
  std::optional<std::chrono::milliseconds> LimiteSemProgresso() const override {
    return semProgresso_;
  }

  static constexpr int kTamanhoBuffer = 512;
  // On the network the socket is the buffer: larger pieces cost the sender fewer wake-ups.
  static constexpr int kTamanhoBufferRede = 4096;

 private:
  enum class Meio { Terminal, Socket, Rfc2217 };

  void Abre();
  void AbreRede(const std::string& valor);
  // Sets the server's line from linha_ and waits, bounded, for it to confirm.
  void Negocia();
  void Fecha();
  // Writes from the own queues what the device takes now; a dead line becomes a Falha.
  void Empurra();
  // Bytes written, or 0 when the device takes none now.
  long Escreve(const char* dados, std::size_t n);
  // Reads what a network device sent: the server's answers, or a closed connection.
  void Escuta();
  // A poll that reported a hang-up or an error on the line.
  void Verifica(short eventos);
  short Eventos() const;
  int FilaDoKernel() const;
  bool Suspenso() const { return sessao_ && sessao_->Suspenso(); }
  std::size_t Pendentes() const { return fila_.size() - enviados_ + controle_.size(); }
  [[noreturn]] void Falhou(int erro);
  void Esvazia();

  Armazem& armazem_;
  std::optional<std::chrono::milliseconds> semProgresso_;
  LinhaSerial linha_;
  std::int16_t porta_ = 0;
  std::string dispositivo_;
  int fd_ = -1;
  Meio meio_ = Meio::Terminal;
  std::unique_ptr<rfc2217::Sessao> sessao_;  // the server's side of an rfc2217:// port
  std::string controle_;                     // Telnet commands and answers, sent ahead of the data
  bool iacAberto_ = false;  // the last byte written is the first half of an escaped 0xFF
  std::string recebido_;
  std::chrono::steady_clock::time_point conectada_;  // when a network port connected
  termios antes_{};           // the line as it was before we opened it, put back at closing
  std::string fila_;          // Windows-1252 bytes handed over, not yet taken by the device
  std::size_t enviados_ = 0;  // bytes at the front of fila_ already written
  int erro_ = 0;              // errno of a dead line, kept until the port is closed
  bool erroContado_ = false;  // the caller has already been told of erro_
};

}  // namespace quorvelt
