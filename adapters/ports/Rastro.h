#pragma once
// The byte trace of a support case. When the environment's QUORVELT_RASTRO names a file, every
// byte each port sends to its device and receives from it is appended there as it goes, with
// the time, the process, the port's name, the direction and the count, as a dump of hex and
// text a person can read afterwards; so are the openings, the line settings, the closings, the
// Telnet commands of a device server, and the documents handed to the raw printers.
//
// The file is opened append-only at each port's opening (never through a symbolic link, created
// readable by its owner alone: it may hold check amounts and names) and each record goes out in
// one write(), so the traces of several processes in one file never mix inside a record. A
// trace that cannot be opened or written never stops a print: it is said once on stderr.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/ports/Transporte.h"
#include "devices/Destinos.h"

namespace quorvelt {

inline constexpr const char* kVariavelRastro = "QUORVELT_RASTRO";

// The most bytes of one read or write that go into one record; a larger piece is written as
// several records, so a record never costs more than a few pages of memory.
inline constexpr std::size_t kBytesPorRegistro = 4096;

class Rastro {
 public:
  // The trace the environment asks for, and the capture in force if any; null when there is
  // neither, which is all an untraced port pays.
  static std::shared_ptr<Rastro> Abre();
  ~Rastro();
  Rastro(const Rastro&) = delete;
  Rastro& operator=(const Rastro&) = delete;

  // One line about `quem` (a port, a printer): an opening, a line setting, a closing.
  void Evento(std::string_view quem, std::string_view texto);
  // Bytes that went to the device (`enviados`) or came from it; `nota` says what they are
  // when they are not the device's ("Telnet").
  void Bytes(std::string_view quem, bool enviados, std::string_view bytes,
             std::string_view nota = {});
  // Bytes the device sent that the port's input had no room for: counted, not shown.
  void Perdidos(std::string_view quem, std::uint64_t n);

 private:
  Rastro(int fd, std::string arquivo);
  void Grava(const std::string& registro);

  int fd_;  // -1 when only the capture takes the records
  std::string arquivo_;
};

// While it lives, a copy of every record this process makes goes to a text of its own, at most
// `limite` bytes of it (the support file's test exchange); one at a time.
class CapturaRastro {
 public:
  explicit CapturaRastro(std::size_t limite = 256 * 1024);
  ~CapturaRastro();
  CapturaRastro(const CapturaRastro&) = delete;
  CapturaRastro& operator=(const CapturaRastro&) = delete;
  std::string Texto() const;
};

// While it lives, the bytes this process sends to its devices and hands to its raw printers are
// kept as they went (a device server's Telnet commands left out), at most `limite` of them, and
// each document handed to a page printer (PDF) whole, at most `limite` of them together: the
// picture of what a web agent's job sent. One at a time.
class CapturaEnviados {
 public:
  explicit CapturaEnviados(std::size_t limite = 4 * 1024 * 1024);
  ~CapturaEnviados();
  CapturaEnviados(const CapturaEnviados&) = delete;
  CapturaEnviados& operator=(const CapturaEnviados&) = delete;
  std::string Bytes() const;
  std::vector<std::string> Paginas() const;
};

// `bytes` as lines of 16: the offset (counted from `inicio`), the hex and the printable text.
std::string Despejo(std::string_view bytes, std::size_t inicio = 0);

// The Telnet commands of a piece in words, for the trace's reader: "WILL COM-PORT-OPTION,
// SET-BAUDRATE 9600". What is left of a command cut at the piece's edge is "...".
std::string TelnetEmPalavras(std::string_view bytes);

// How the transport reaches its device, for the trace's words.
enum class MeioRastro { Arquivo, Socket, Rfc2217 };

// `t`, forwarding every call and writing what goes and comes to `rastro` under `quem`.
std::unique_ptr<Transporte> Rastreado(std::unique_ptr<Transporte> t, std::shared_ptr<Rastro> rastro,
                                      std::string quem, UsoDaPorta uso, MeioRastro meio);

// `d`, whose deliveries to the raw printers are traced (the bytes of each document, and
// whether it was delivered), when the environment asks for a trace at that delivery.
std::unique_ptr<Destinos> DestinosRastreados(std::unique_ptr<Destinos> d);

}  // namespace quorvelt
