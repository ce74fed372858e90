#pragma once
// The Telnet COM-PORT-OPTION (RFC 2217) as a serial device server speaks it: the client's
// opening, the commands that set the line, data escaping, and a reader of the server's side
// that answers option negotiation, keeps the server's answers and judges the line it applied.
// Bytes in, bytes out; the connection itself is the transport's.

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
  // `resposta`, and the device's own bytes, the Telnet commands taken out and a doubled 0xFF
  // made one again, to `dados` (dropped when it is null), and the Telnet commands themselves
  // to `comandos` when it is given (a trace shows them apart). Whatever the server sends, the
  // session itself keeps a fixed amount.
  void Recebe(std::string_view bytes, std::string& resposta, std::string* dados = nullptr,
              std::string* comandos = nullptr);

  // Asks for `linha`: the commands that set it go to `saida` at once if the server already
  // takes line settings, else as soon as it says it does.
  void PedeLinha(const LinhaSerial& linha, std::string& saida);
  // Where the line asked for stands.
  enum class Linha { NaoPedida, Esperando, Configurando, Pronta, Recusada, Divergente };
  Linha linha() const { return linha_; }
  // The server has said its last word on the line: applied as asked, refused, or other.
  bool Decidida() const {
    return linha_ == Linha::Pronta || linha_ == Linha::Recusada || linha_ == Linha::Divergente;
  }
  // Why the line is not set, in the operator's words: also what a wait that ran out at this
  // point says.
  std::string Motivo() const;

  bool Aceitou() const { return aceitou_; }  // the server takes line settings
  bool Recusou() const { return recusou_; }  // it refused them
  // The server asked that no data be sent until it says so again.
  bool Suspenso() const { return suspenso_; }
  const Aplicado& aplicado() const { return aplicado_; }
  // Forgets the answers, before the line is set again.
  void EsqueceRespostas() { aplicado_ = {}; }

 private:
  void Le(std::string_view bytes, std::string& resposta, std::string* dados, std::string* comandos);
  void Opcao(unsigned char comando, unsigned char opcao, std::string& resposta);
  void Subnegociacao();
  // Moves the line asked for on, after what the server last said.
  void Avanca(std::string& saida);

  // One state per option and side, as Telnet's negotiation keeps it: off, asked for and not
  // yet answered, or on.
  enum class Lado { Nao, Pedido, Sim };
  struct EstadoOpcao {
    Lado nosso = Lado::Nao;  // we WILL
    Lado deles = Lado::Nao;  // the server WILL
  };

  enum class Estado { Dados, Iac, Comando, Sb, SbIac };
  Estado estado_ = Estado::Dados;
  unsigned char comando_ = 0;
  std::string sb_;
  EstadoOpcao opcoes_[256] = {};
  bool aceitou_ = false, recusou_ = false, suspenso_ = false;
  Aplicado aplicado_;
  Linha linha_ = Linha::NaoPedida;
  LinhaSerial pedida_;
};

}  // namespace quorvelt::rfc2217
