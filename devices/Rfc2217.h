#pragma once
// The Telnet COM-PORT-OPTION (RFC 2217) as a serial device server speaks it: the client's
// opening, the commands that set the line, data escaping, and a reader of the server's side
// that answers option negotiation and keeps the server's answers. Bytes in, bytes out; the
// connection itself is the serial adapter's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/LinhaSerial.h"

namespace quorvelt::rfc2217 {

inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                               kSb = 250, kSe = 240;
inline constexpr unsigned char kBinario = 0, kSemGoAhead = 3, kComPort = 44;

// Data as the wire carries it: every 0xFF doubled.
std::string Escapa(std::string_view dados);

// The commands that set the line: speed, data bits, parity, stop bits, and no flow control
// (the line is raw, as a local port is).
std::string Configuracao(const LinhaSerial& linha);

// The settings the server reported back, as it applied them.
struct Aplicado {
  std::optional<std::uint32_t> velocidade;
  std::optional<int> dados, paridade, paradas, controle;
};

// The codes the server answers with when it applied `linha` as asked.
Aplicado Esperado(const LinhaSerial& linha);

class Sessao {
 public:
  // What the client says first: it will send line settings, and both sides send 8-bit data.
  std::string Abertura();
  // Reads what the server sent (in pieces of any size); what must be answered is appended to
  // `resposta`. Data from the device is dropped: nothing of ours reads the printer.
  void Recebe(std::string_view bytes, std::string& resposta);

  bool Aceitou() const { return aceitou_; }  // the server takes line settings
  bool Recusou() const { return recusou_; }  // it refused them
  // The server asked that no data be sent until it says so again.
  bool Suspenso() const { return suspenso_; }
  const Aplicado& aplicado() const { return aplicado_; }
  // Forgets the answers, before the line is set again.
  void EsqueceRespostas() { aplicado_ = {}; }

 private:
  void Opcao(unsigned char comando, unsigned char opcao, std::string& resposta);
  void Subnegociacao();

  enum class Estado { Dados, Iac, Comando, Sb, SbIac };
  Estado estado_ = Estado::Dados;
  unsigned char comando_ = 0;
  std::string sb_;
  bool nossos_[256] = {};         // options enabled on our side (we WILL)
  bool deles_[256] = {};          // options enabled on the server's side (it WILL)
  bool pedidosNossos_[256] = {};  // we offered, no answer yet
  bool pedidosDeles_[256] = {};   // we asked the server, no answer yet
  bool aceitou_ = false, recusou_ = false, suspenso_ = false;
  Aplicado aplicado_;
};

}  // namespace quorvelt::rfc2217
