#pragma once
// A pseudo-terminal playing a serial printer: a port opens `Caminho()` (the slave side) and the
// printer reads what it is sent on the master side, on a thread of its own. The printer can read
// as it comes, at the pace of its line, only when asked, or not at all; it can hold the flow or
// have its cable pulled. The demo, the tests and the serial benchmark all use it.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quorvelt {

// How the printer reads, by default everything as it comes: LeitorPty(OpcoesLeitorPty().Cru()).
struct OpcoesLeitorPty {
  bool lendo = true;
  bool cru = false;
  double bytesPorSegundo = 0;
  std::string arquivo;

  // It takes nothing until Continua or Le (a full line stays full).
  OpcoesLeitorPty& Pausada() {
    lendo = false;
    return *this;
  }
  // The line is made raw before the port opens it.
  OpcoesLeitorPty& Cru() {
    cru = true;
    return *this;
  }
  // It takes at most `b` bytes per second, counted from when reading (re)starts.
  OpcoesLeitorPty& Ritmo(double b) {
    bytesPorSegundo = b;
    return *this;
  }
  // Every byte received is also appended to the file `caminho` as it comes.
  OpcoesLeitorPty& Arquivo(std::string caminho) {
    arquivo = std::move(caminho);
    return *this;
  }
};

class LeitorPty {
 public:
  using Clock = std::chrono::steady_clock;
  using ms = std::chrono::milliseconds;

  // Throws std::system_error when no pseudo-terminal can be made.
  explicit LeitorPty(OpcoesLeitorPty opcoes = {});
  ~LeitorPty();
  LeitorPty(const LeitorPty&) = delete;
  LeitorPty& operator=(const LeitorPty&) = delete;

  // The device a port opens (/dev/pts/N).
  const std::string& Caminho() const { return caminho_; }
  // The line settings as the port left them.
  termios Linha() const;
  // Sets the line as another program would have left it; false when the device refuses.
  bool DefineLinha(const termios& t);

  // The printer stops taking data, and takes it again.
  void Pausa();
  void Continua();
  // Reads on demand: takes what came once `n` bytes are there or nothing new came for
  // `semNada`, then goes back to not reading if it was paused.
  std::string Le(std::size_t n, ms semNada = std::chrono::seconds(10));

  // What came and was not taken yet, once at least `n` bytes are there and the line has been
  // quiet for `silencio`; a line that gives nothing new for `semNada` ends the wait with what
  // is there (a hung line is a short result).
  std::string Recebido(std::size_t n = 0, ms silencio = ms(150),
                       ms semNada = std::chrono::seconds(20));
  // The same, and what it returns is taken: the next call sees only what comes after.
  std::string Tira(std::size_t n = 0, ms silencio = ms(150), ms semNada = std::chrono::seconds(20));
  // When the last byte came (the start, before any).
  Clock::time_point UltimoByte() const;

  // Reads until the line has been quiet for `silencio`, then stops reading for good; returns
  // what was not taken.
  std::string Para(ms silencio = ms(100));
  // The cable is pulled: the printer's side closes and the line is gone for good.
  void Desliga();
  // Flow control held (the printer's XOFF or a dropped handshake line) and released.
  void SuspendeFluxo();
  void RetomaFluxo();

 private:
  std::string Espera(std::size_t n, ms silencio, ms semNada, bool tira);
  void Laco();

  int mestre_ = -1, escravo_ = -1;
  std::string caminho_;
  double bytesPorSegundo_;
  std::ofstream arquivo_;

  mutable std::mutex m_;
  std::condition_variable chegou_;
  std::string recebido_;
  Clock::time_point ultimo_;
  // The pace's origin and what was read since.
  Clock::time_point origem_;
  std::size_t lidosDesdeOrigem_ = 0;

  std::atomic<bool> lendo_, parar_{false}, desligar_{false}, desligada_{false};
  std::thread fio_;
};

}  // namespace quorvelt
