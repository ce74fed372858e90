// Anything a device server may send, in pieces of any size: the session answers only with
// whole Telnet commands (or the commands that set the line, once), never answers more than it
// was asked, and its verdict on the line agrees with what it says about it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/LinhaSerial.h"
#include "devices/Rfc2217.h"
#include "fuzz/Exige.h"

namespace {

using quorvelt::rfc2217::kIac;
using Linha = quorvelt::rfc2217::Sessao::Linha;

// Removes the line's commands (at most once) and checks that what is left is IAC verb option
// triples.
bool SoComandos(std::string resposta, const std::string& configuracao, bool& configurou) {
  if (const auto onde = resposta.find(configuracao); onde != std::string::npos) {
    if (configurou) return false;
    configurou = true;
    resposta.erase(onde, configuracao.size());
  }
  if (resposta.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < resposta.size(); i += 3) {
    const auto iac = static_cast<unsigned char>(resposta[i]);
    const auto verbo = static_cast<unsigned char>(resposta[i + 1]);
    if (iac != kIac || verbo < quorvelt::rfc2217::kWill || verbo > quorvelt::rfc2217::kDont)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte cuts the rest into pieces; the second says when the line is asked for.
  const std::size_t peca = 1 + data[0] % 16;
  const std::size_t pedido = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const quorvelt::LinhaSerial linha = quorvelt::LeSettings("19200,e,7,1");
  const std::string configuracao = quorvelt::rfc2217::Configuracao(linha);

  quorvelt::rfc2217::Sessao s;
  (void)s.Abertura();
  bool configurou = false;
  bool pediu = false;
  std::size_t ouvidos = 0, respondidos = 0;
  for (std::size_t i = 0; i <= bytes.size(); i += peca) {
    std::string resposta;
    if (!pediu && i >= pedido) {
      s.PedeLinha(linha, resposta);
      pediu = true;
    }
    const std::string_view parte = bytes.substr(std::min(i, bytes.size()), peca);
    s.Recebe(parte, resposta);
    Exige(SoComandos(resposta, configuracao, configurou));
    // An answer answers a command: no more bytes of answers than bytes heard, besides the
    // line's own commands.
    ouvidos += parte.size();
    respondidos += resposta.size();
    Exige(respondidos <= ouvidos + (configurou ? configuracao.size() : 0));
    if (pediu) {
      Exige(s.linha() != Linha::NaoPedida);
      Exige(s.Motivo().empty() == (s.linha() == Linha::Pronta));
      // The line's commands go out exactly when the server takes the option.
      if (s.linha() == Linha::Configurando || s.linha() == Linha::Pronta ||
          s.linha() == Linha::Divergente)
        Exige(configurou);
    } else {
      Exige(s.linha() == Linha::NaoPedida && s.Motivo().empty());
    }
  }
  return 0;
}
