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

// The server's codes back as a line-settings text, for the operator.
std::string TextoLinha(const Aplicado& a) {
  static const char kParidades[] = "?noems";
  const int p = a.paridade.value_or(0);
  const int s = a.paradas.value_or(0);
  return std::to_string(a.velocidade.value_or(0)) + "," + kParidades[p >= 1 && p <= 5 ? p : 0] +
         "," + std::to_string(a.dados.value_or(0)) + "," +
         (s == 2   ? "2"
          : s == 3 ? "1.5"
                   : "1");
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
    opcoes_[o].nosso = Lado::Pedido;
    Comando(s, kWill, o);
  }
  opcoes_[kBinario].deles = Lado::Pedido;
  Comando(s, kDo, kBinario);
  return s;
}

void Sessao::PedeLinha(const LinhaSerial& linha, std::string& saida) {
  pedida_ = linha;
  linha_ = Linha::Esperando;
  Avanca(saida);
}

void Sessao::Avanca(std::string& saida) {
  if (linha_ == Linha::Esperando) {
    if (recusou_) {
      linha_ = Linha::Recusada;
    } else if (aceitou_) {
      // Answers that came before the commands are not answers to them.
      EsqueceRespostas();
      saida += Configuracao(pedida_);
      linha_ = Linha::Configurando;
    }
  }
  const Aplicado& a = aplicado_;
  if (linha_ == Linha::Configurando && a.velocidade && a.dados && a.paridade && a.paradas) {
    // A line other than the one asked would print garbage.
    const Aplicado p = Esperado(pedida_);
    const bool igual = a.velocidade == p.velocidade && a.dados == p.dados &&
                       a.paridade == p.paridade && a.paradas == p.paradas;
    linha_ = igual ? Linha::Pronta : Linha::Divergente;
  }
}

std::string Sessao::Motivo() const {
  switch (linha_) {
    case Linha::NaoPedida:
    case Linha::Pronta:
      return {};
    case Linha::Esperando:
    case Linha::Recusada:
      return "o servidor não aceita a configuração da linha pela rede (RFC 2217)";
    case Linha::Configurando:
      return "o servidor não confirmou a configuração da linha";
    case Linha::Divergente:
      break;
  }
  return "o servidor aplicou " + TextoLinha(aplicado_) + " em vez de " +
         TextoLinha(Esperado(pedida_));
}

void Sessao::Recebe(std::string_view bytes, std::string& resposta, std::string* dados,
                    std::string* comandos) {
  Le(bytes, resposta, dados, comandos);
  Avanca(resposta);
}

void Sessao::Le(std::string_view bytes, std::string& resposta, std::string* dados,
                std::string* comandos) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Every byte past an IAC that is not the second half of a data 0xFF belongs to a command.
    if (comandos && estado_ != Estado::Dados) {
      if (estado_ != Estado::Iac) {
        *comandos += ch;
      } else if (c != kIac) {
        *comandos += static_cast<char>(kIac);
        *comandos += ch;
      }
    }
    switch (estado_) {
      case Estado::Dados:
        if (c == kIac) {
          estado_ = Estado::Iac;
        } else if (dados) {
          *dados += ch;
        }
        break;
      case Estado::Iac:
        if (c == kWill || c == kWont || c == kDo || c == kDont) {
          comando_ = c;
          estado_ = Estado::Comando;
        } else if (c == kSb) {
          sb_.clear();
          estado_ = Estado::Sb;
        } else {
          if (c == kIac && dados) *dados += ch;  // IAC IAC: a data 0xFF
          estado_ = Estado::Dados;               // NOP, GA and the like: nothing to keep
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
  Lado& nosso = opcoes_[o].nosso;
  Lado& deles = opcoes_[o].deles;
  switch (comando) {
    case kDo:
      if (!NossaSuportada(o)) {
        Comando(resposta, kWont, o);
      } else if (nosso != Lado::Sim) {
        if (nosso != Lado::Pedido) Comando(resposta, kWill, o);
        nosso = Lado::Sim;
      }
      if (o == kComPort && nosso == Lado::Sim) aceitou_ = true;
      break;
    case kDont:
      if (nosso == Lado::Sim) Comando(resposta, kWont, o);
      nosso = Lado::Nao;
      if (o == kComPort) {
        aceitou_ = false;
        recusou_ = true;
      }
      break;
    case kWill:
      if (!DelesSuportada(o)) {
        Comando(resposta, kDont, o);
      } else if (deles != Lado::Sim) {
        if (deles != Lado::Pedido) Comando(resposta, kDo, o);
        deles = Lado::Sim;
      }
      break;
    case kWont:
      if (deles == Lado::Sim) Comando(resposta, kDont, o);
      deles = Lado::Nao;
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
