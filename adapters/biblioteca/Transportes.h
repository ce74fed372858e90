#pragma once
// The transports behind Transporte, one per scheme; AbreTransporte chooses among them.

#include <poll.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "adapters/biblioteca/Transporte.h"
#include "devices/Rfc2217.h"

namespace quorvelt {

// Turns `t` into the raw line of `linha`: no input or output processing, no echo, no signals,
// no handshaking, modem lines ignored, reads that never wait.
void MontaTermios(const LinhaSerial& linha, termios& t);

// A device file. For a serial port: read and write, locked against our other programs, the
// terminal made raw and put back as it was at closing. For LPT1: write only, appending (a file
// standing in for the port stays whole), never created.
class TransporteArquivo : public Transporte {
 public:
  TransporteArquivo(const std::string& caminho, UsoDaPorta uso);
  ~TransporteArquivo() override;
  TransporteArquivo(const TransporteArquivo&) = delete;
  TransporteArquivo& operator=(const TransporteArquivo&) = delete;

  void Configura(const LinhaSerial& linha) override;
  std::size_t Escreve(std::string_view dados) override;
  std::size_t NoSistema() const override;
  bool Recebe(std::string& recebido, std::size_t limite) override;
  short Eventos(bool dados) const override { return dados ? POLLOUT : 0; }
  void Verifica(short eventos, bool pendente) override;
  int Fd() const override { return fd_; }
  int TamanhoBuffer() const override { return 512; }
  int Fecha(bool descartar) override;

 private:
  int fd_ = -1;
  bool terminal_ = false;  // a serial port's terminal: its settings are ours until closing
  bool primeira_ = true;   // the line has not been set since the opening
  termios antes_{};        // the line as it was before we opened it
};

// A raw TCP connection: a serial device server in TCP-server mode, a printer's raw port.
class TransporteSocket : public Transporte {
 public:
  // Takes `fd`, connected and non-blocking.
  explicit TransporteSocket(int fd) : fd_(fd), conectada_(std::chrono::steady_clock::now()) {}
  ~TransporteSocket() override;
  TransporteSocket(const TransporteSocket&) = delete;
  TransporteSocket& operator=(const TransporteSocket&) = delete;

  void Configura(const LinhaSerial&) override {}
  std::size_t Escreve(std::string_view dados) override;
  std::size_t NoSistema() const override;
  bool Recebe(std::string& recebido, std::size_t limite) override;
  short Eventos(bool dados) const override;
  void Verifica(short eventos, bool pendente) override;
  int Fd() const override { return fd_; }
  // On the network the socket is the buffer: larger pieces cost the sender fewer wake-ups.
  int TamanhoBuffer() const override { return 4096; }
  int Fecha(bool descartar) override;

 protected:
  // Bytes written, 0 when the connection takes none now.
  std::size_t Envia(const char* dados, std::size_t n);
  // Reads all the other side sent into `bytes`; false when it closed the connection (`erro`
  // then says why, 0 for an orderly close).
  bool LeTudo(std::string& bytes, int& erro);
  // Whether the closing waits for the connection's least life (a raw connection does).
  virtual bool EsperaVidaMinima() const { return true; }

 private:
  int fd_ = -1;
  std::chrono::steady_clock::time_point conectada_;
};

// A serial device server that takes the line settings over Telnet (RFC 2217).
class TransporteRfc2217 : public TransporteSocket {
 public:
  explicit TransporteRfc2217(int fd);

  std::string Prepara(std::string bytes) const override { return rfc2217::Escapa(bytes); }
  void Configura(const LinhaSerial& linha) override;
  bool LinhaPronta() override;
  std::string MotivoDaLinha() const override { return sessao_.Motivo(); }
  std::size_t Escreve(std::string_view dados) override;
  std::size_t Proprios() const override { return controle_.size(); }
  bool Recebe(std::string& recebido, std::size_t limite) override;
  short Eventos(bool dados) const override;

 private:
  // The server's answers showed its device open: no least life to wait for.
  bool EsperaVidaMinima() const override { return false; }

  rfc2217::Sessao sessao_;
  std::string controle_;    // Telnet commands and answers, sent ahead of the data
  bool iacAberto_ = false;  // the last byte written is the first half of an escaped 0xFF
};

}  // namespace quorvelt
