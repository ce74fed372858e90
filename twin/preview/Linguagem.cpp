#include <array>

#include "devices/EscPos.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa {

namespace {

// Whether a line reads as a PPLB command: N alone, a direction or top-of-form switch, or a
// command letter followed by its first number.
bool ComandoPplb(std::string_view l) {
  while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  if (l == "N" || l == "ZB" || l == "ZT" || l == "JF" || l == "JB") return true;
  if (l.size() < 2) return false;
  constexpr std::string_view kLetras = "ABPQRSDqOXI";
  if (l.substr(0, 2) == "LO") return true;
  return kLetras.find(l[0]) != std::string_view::npos && l[1] >= '0' && l[1] <= '9';
}

}  // namespace

Linguagem Reconhece(std::string_view b) {
  if (!b.empty() && b[0] == '\x02') return Linguagem::Ppla;
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == quorvelt::escpos::kEsc && b[1] == '@')
    return Linguagem::EscPos;
  // PPLB: the first line that says anything is one of its commands.
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t fim = b.find('\n', i);
    if (fim == std::string_view::npos) fim = b.size();
    std::string_view l = b.substr(i, fim - i);
    while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.empty()) return ComandoPplb(l) ? Linguagem::Pplb : Linguagem::Texto;
    i = fim + 1;
  }
  return Linguagem::Texto;
}

std::optional<Linguagem> LinguagemChamada(std::string_view nome) {
  for (Linguagem l : {Linguagem::EscPos, Linguagem::Pplb, Linguagem::Ppla, Linguagem::Texto}) {
    if (nome == NomeDaLinguagem(l)) return l;
  }
  return std::nullopt;
}

const char* NomeDaLinguagem(Linguagem l) {
  switch (l) {
    case Linguagem::EscPos:
      return "escpos";
    case Linguagem::Pplb:
      return "pplb";
    case Linguagem::Ppla:
      return "ppla";
    case Linguagem::Texto:
      break;
  }
  return "texto";
}

Resultado Le(std::string_view bytes, Linguagem l) {
  switch (l) {
    case Linguagem::EscPos:
      return LeEscPos(bytes);
    case Linguagem::Pplb:
      return LePplb(bytes);
    case Linguagem::Ppla:
      return LePpla(bytes);
    case Linguagem::Texto:
      break;
  }
  return LeTexto(bytes);
}

}  // namespace quorvelt::previa
