#include "devices/Rfc2217.h"

namespace quorvelt::rfc2217 {

namespace {

// Client-to-server commands of the option; the server answers each with the code plus 100.
constexpr unsigned char kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3, kSetStopsize = 4,
                        kSetControl = 5, kFlowSuspend = 8, kFlowResume = 9;
constexpr unsigned char kResposta = 100;

bool NossaSuportada(unsigned char o) {
  return o == kBinario || o == kSemGoAhead || o == kComPort;
}
bool DelesSuportada(unsigned char o) {
  return o == kBinario || o == kSemGoAhead;
}

void Comando(std::string& s, unsigned char verbo, unsigned char opcao) {
  s += static_cast<char>(kIac);
  s += static_cast<char>(verbo);
  s += static_cast<char>(opcao);
}

void Sub(std::string& s, unsigned char comando, std::string_view valor) {
  s += static_cast<char>(kIac);
  s += static_cast<char>(kSb);
  s += static_cast<char>(kComPort);
  s += static_cast<char>(comando);
  s += Escapa(valor);
  s += static_cast<char>(kIac);
  s += static_cast<char>(kSe);
}

int CodigoParidade(char p) {
  switch (p) {
    case 'o':
      return 2;
    case 'e':
      return 3;
    case 'm':
      return 4;
    case 's':
      return 5;
    default:
      return 1;
  }
}

int CodigoParada(int vezes2) {
  return vezes2 == 4 ? 2 : vezes2 == 3 ? 3 : 1;
}

}  // namespace

std::string Escapa(std::string_view dados) {
  std::string r;
  r.reserve(dados.size());
  for (const char c : dados) {
    r += c;
    if (static_cast<unsigned char>(c) == kIac) r += c;
  }
  return r;
}

Aplicado Esperado(const LinhaSerial& l) {
  Aplicado a;
  a.velocidade = static_cast<std::uint32_t>(l.velocidade);
  a.dados = l.dados;
  a.paridade = CodigoParidade(l.paridade);
  a.paradas = CodigoParada(l.paradasVezes2);
  a.controle = 1;
  return a;
}

std::string Configuracao(const LinhaSerial& l) {
  const Aplicado a = Esperado(l);
  const std::uint32_t v = *a.velocidade;
  const char velocidade[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                              static_cast<char>(v >> 8), static_cast<char>(v)};
  std::string s;
  Sub(s, kSetBaudrate, std::string_view(velocidade, 4));
  Sub(s, kSetDatasize, std::string(1, static_cast<char>(*a.dados)));
  Sub(s, kSetParity, std::string(1, static_cast<char>(*a.paridade)));
  Sub(s, kSetStopsize, std::string(1, static_cast<char>(*a.paradas)));
  Sub(s, kSetControl, std::string(1, static_cast<char>(*a.controle)));
  return s;
}

std::string Sessao::Abertura() {
  std::string s;
  for (const unsigned char o : {kBinario, kComPort}) {
    pedidosNossos_[o] = true;
    Comando(s, kWill, o);
  }
  pedidosDeles_[kBinario] = true;
  Comando(s, kDo, kBinario);
  return s;
}

void Sessao::Recebe(std::string_view bytes, std::string& resposta) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (estado_) {
      case Estado::Dados:
        if (c == kIac) estado_ = Estado::Iac;
        break;  // the device's own bytes are not ours to read
      case Estado::Iac:
        if (c == kWill || c == kWont || c == kDo || c == kDont) {
          comando_ = c;
          estado_ = Estado::Comando;
        } else if (c == kSb) {
          sb_.clear();
          estado_ = Estado::Sb;
        } else {
          estado_ = Estado::Dados;  // IAC IAC (a data 0xFF), NOP, GA and the like
        }
        break;
      case Estado::Comando:
        Opcao(comando_, c, resposta);
        estado_ = Estado::Dados;
        break;
      case Estado::Sb:
        if (c == kIac) {
          estado_ = Estado::SbIac;
        } else if (sb_.size() < 64) {
          sb_ += ch;
        }
        break;
      case Estado::SbIac:
        if (c == kSe) {
          Subnegociacao();
          estado_ = Estado::Dados;
        } else {
          if (c == kIac && sb_.size() < 64) sb_ += ch;
          estado_ = Estado::Sb;
        }
        break;
    }
  }
}

// Each side enables only what it supports and answers only a request that changes the state,
// so negotiation never loops.
void Sessao::Opcao(unsigned char comando, unsigned char o, std::string& resposta) {
  switch (comando) {
    case kDo:
      if (!NossaSuportada(o)) {
        Comando(resposta, kWont, o);
      } else if (!nossos_[o]) {
        nossos_[o] = true;
        if (!pedidosNossos_[o]) Comando(resposta, kWill, o);
        pedidosNossos_[o] = false;
      }
      if (o == kComPort && nossos_[o]) aceitou_ = true;
      break;
    case kDont:
      if (nossos_[o]) {
        nossos_[o] = false;
        Comando(resposta, kWont, o);
      }
      pedidosNossos_[o] = false;
      if (o == kComPort) {
        aceitou_ = false;
        recusou_ = true;
      }
      break;
    case kWill:
      if (!DelesSuportada(o)) {
        Comando(resposta, kDont, o);
      } else if (!deles_[o]) {
        deles_[o] = true;
        if (!pedidosDeles_[o]) Comando(resposta, kDo, o);
        pedidosDeles_[o] = false;
      }
      break;
    case kWont:
      if (deles_[o]) {
        deles_[o] = false;
        Comando(resposta, kDont, o);
      }
      pedidosDeles_[o] = false;
      break;
    default:
      break;
  }
}

void Sessao::Subnegociacao() {
  if (sb_.size() < 2 || static_cast<unsigned char>(sb_[0]) != kComPort) return;
  const auto codigo = static_cast<unsigned char>(sb_[1]);
  const std::string_view valor = std::string_view(sb_).substr(2);
  const auto byte = [&]() -> std::optional<int> {
    if (valor.size() != 1) return std::nullopt;
    return static_cast<unsigned char>(valor[0]);
  };
  switch (codigo) {
    case kResposta + kSetBaudrate:
      if (valor.size() == 4) {
        std::uint32_t v = 0;
        for (const char c : valor) v = (v << 8) | static_cast<unsigned char>(c);
        aplicado_.velocidade = v;
      }
      break;
    case kResposta + kSetDatasize:
      aplicado_.dados = byte();
      break;
    case kResposta + kSetParity:
      aplicado_.paridade = byte();
      break;
    case kResposta + kSetStopsize:
      aplicado_.paradas = byte();
      break;
    case kResposta + kSetControl:
      aplicado_.controle = byte();
      break;
    case kResposta + kFlowSuspend:
      suspenso_ = true;
      break;
    case kResposta + kFlowResume:
      suspenso_ = false;
      break;
    default:
      break;  // line and modem state notices: nothing of ours depends on them
  }
}

}  // namespace quorvelt::rfc2217
