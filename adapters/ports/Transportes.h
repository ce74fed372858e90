#pragma once
// The transports behind Transporte, one per scheme; AbreTransporte chooses among them.

#include <poll.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "adapters/ports/Transporte.h"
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
  bool Recebe(BufferRecepcao& recepcao) override;
  bool LeDoAparelho() const override { return terminal_; }
  void DescartaEntrada() override;
  std::optional<int> LinhasDeEstado() override;
  short Eventos(bool dados, bool resposta) const override {
    return static_cast<short>((dados ? POLLOUT : 0) | (resposta && terminal_ ? POLLIN : 0));
  }
  void Verifica(short eventos, bool pendente) override;
  int Fd() const override { return fd_; }
  // The system's own transmit buffer: a page, for the UART drivers and the USB adapters alike.
  // Pieces of that size fill it in one write; smaller ones would cost a write and a wake-up
  // each.
  int TamanhoBuffer() const override { return 4096; }
  void Drena(std::chrono::milliseconds limite) override;
  int Fecha(bool descartar) override;

 private:
  int fd_ = -1;
  bool terminal_ = false;  // a serial port's terminal: its settings are ours until closing
  bool primeira_ = true;   // the line has not been set since the opening
  termios antes_{};        // the line as it was before we opened it
  int vaga_ = -1;          // where a killed process finds how to put the line back
};

// A raw TCP connection: a serial device server in TCP-server mode, a printer's raw port.
class TransporteSocket : public Transporte {
 public:
  // Takes `fd`, connected and non-blocking.
  explicit TransporteSocket(int fd) : fd_(fd), conectada_(std::chrono::steady_clock::now()) {}
  ~TransporteSocket() override;
  TransporteSocket(const TransporteSocket&) = delete;
  TransporteSocket& operator=(const TransporteSocket&) = delete;

  // Nothing to set on a raw connection; the line's speed tells how fast the device behind
  // it carries what it took.
  void Configura(const LinhaSerial& linha) override { bytesPorSegundo_ = linha.BytesPorSegundo(); }
  std::size_t Escreve(std::string_view dados) override;
  std::size_t NoSistema() const override;
  void DefineSemProgresso(std::chrono::milliseconds span) override { semProgresso_ = span; }
  bool Recebe(BufferRecepcao& recepcao) override;
  short Eventos(bool dados, bool resposta) const override;
  void Verifica(short eventos, bool pendente) override;
  int Fd() const override { return fd_; }
  // On the network the socket is the buffer: larger pieces cost the sender fewer wake-ups.
  int TamanhoBuffer() const override { return 4096; }
  int Fecha(bool descartar) override;

 protected:
  // Bytes written, 0 when the connection takes none now.
  std::size_t Envia(const char* dados, std::size_t n);
  // Reads, at most kLeituraMaxima, what the other side sent into `bytes`; false when it closed
  // the connection (`erro` then says why, 0 for an orderly close).
  bool Le(std::string& bytes, int& erro);
  // Whether the reads should wait for what the other side sends: not while it sends more than
  // a read takes, so a device that floods the connection does not keep the sender awake.
  short Leitura(bool resposta) const {
    return static_cast<short>(inundada_ && !resposta ? 0 : POLLIN);
  }
  // Whether the closing waits for the connection's least life (a raw connection does).
  virtual bool EsperaVidaMinima() const { return true; }

  std::string lidos_;  // one read's bytes, its room kept from read to read

  // How long a closing reads a device that talks back: at least until it is quiet for the
  // least span, at most the longest.
  static constexpr std::chrono::milliseconds kDespedidaMinima{200};
  static constexpr std::chrono::milliseconds kDespedidaMaxima{10000};

 private:
  int fd_ = -1;
  std::chrono::steady_clock::time_point conectada_;
  void Despede();

  bool inundada_ = false;  // the last read left more waiting
  bool falou_ = false;     // the other side has sent something since the opening
  double bytesPorSegundo_ = 0;
  std::uint64_t escritos_ = 0;  // bytes handed to the connection since the opening
  // What the other side has confirmed, and when its line will have carried all of it.
  mutable std::uint64_t confirmados_ = 0;
  mutable std::chrono::steady_clock::time_point linhaAte_{};
  // Its first take is credited for at most kTomadasSemLeitura spans without progress, until it
  // confirms more after its window stayed shut a while: then its device reads.
  static constexpr int kTomadasSemLeitura = 3;
  // Once it reads, its buffer is credited twice the time its pace so far needs to empty it:
  // the window opens again when the system there frees a whole piece, not at every byte.
  static constexpr double kFolgaDoRitmo = 2.0;
  static constexpr std::chrono::seconds kJanelaFechada{1};
  std::chrono::milliseconds semProgresso_{10000};
  mutable bool leu_ = false;
  mutable std::uint64_t tomada_ = 0;  // what it took before it first made room
  mutable std::chrono::steady_clock::time_point ritmoAte_{};  // its buffer empty at its pace
  mutable std::chrono::steady_clock::time_point primeiraTomada_{};
  mutable std::chrono::steady_clock::time_point parada_{};  // our bytes wait, none confirmed
};

// A serial device server that takes the line settings over Telnet (RFC 2217).
class TransporteRfc2217 : public TransporteSocket {
 public:
  explicit TransporteRfc2217(int fd);

  std::string Prepara(std::string bytes) const override { return rfc2217::Escapa(bytes); }
  void Configura(const LinhaSerial& linha) override;
  bool LinhaPronta() override;
  std::string MotivoDaLinha() const override { return sessao_.Motivo(); }
  std::optional<rfc2217::Sessao::Linha> LinhaDoServidor() const override { return sessao_.linha(); }
  std::size_t Escreve(std::string_view dados) override;
  std::size_t Proprios() const override { return controle_.size(); }
  void Observa(Observador observador) override { observador_ = std::move(observador); }
  bool Recebe(BufferRecepcao& recepcao) override;
  short Eventos(bool dados, bool resposta) const override;

  // The most of our answers to the server's requests that may wait to go: a server that keeps
  // asking and never reads the answers is given up on.
  static constexpr std::size_t kControleMaximo = 64 * 1024;

 private:
  // The server's answers showed its device open: no least life to wait for.
  bool EsperaVidaMinima() const override { return false; }

  rfc2217::Sessao sessao_;
  std::string controle_;  // Telnet commands and answers, sent ahead of the data
  std::string dados_;     // the device's bytes of one read
  std::string comandos_;  // the server's Telnet commands of one read, for the observer
  Observador observador_;
  bool iacAberto_ = false;  // the last byte written is the first half of an escaped 0xFF
};

}  // namespace quorvelt
