#include <algorithm>
#include <cctype>

#include "devices/EscPos.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa {

namespace {

// Reads a command line left to right: numbers, single characters, the rest.
struct Cursor {
  std::string_view l;
  bool Num() {
    std::size_t i = 0;
    while (i < l.size() && l[i] >= '0' && l[i] <= '9') ++i;
    l.remove_prefix(i);
    return i > 0;
  }
  bool Um(std::string_view aceitos) {
    if (l.empty() || aceitos.find(l[0]) == std::string_view::npos) return false;
    l.remove_prefix(1);
    return true;
  }
  bool Palavra() {  // letters and digits, at least one
    std::size_t i = 0;
    while (i < l.size() && std::isalnum(static_cast<unsigned char>(l[i]))) ++i;
    l.remove_prefix(i);
    return i > 0;
  }
  bool Numeros(int n) {
    for (int k = 0; k < n; ++k) {
      if ((k > 0 && !Um(",")) || !Num()) return false;
    }
    return true;
  }
  bool Fim() const { return l.empty(); }
};

// Whether a line is one of PPLB's commands in its full shape: a salon's name such as
// "A1 Cabeleireiros", "S2 Studio" or "LOJA BELA VISTA" starts like a command but is not one.
bool ComandoPplb(std::string_view l) {
  if (l == "N" || l == "ZB" || l == "ZT" || l == "JF" || l == "JB") return true;
  if (l.size() < 2) return false;
  Cursor c{l.substr(1)};
  switch (l[0]) {
    case 'A':  // x,y,rotation,font,h,v,N|R,"data"
    case 'B':  // x,y,rotation,type,narrow,wide,height,B|N,"data"
      return c.Numeros(2) && c.Um(",") && c.Um("0123") && c.Um(",") && c.Palavra() && c.Um(",") &&
             c.Numeros(l[0] == 'A' ? 2 : 3) && c.Um(",") && c.Um(l[0] == 'A' ? "NR" : "BN") &&
             c.Um(",") && c.Um("\"");
    case 'Q': {
      if (!c.Num() || !c.Um(",")) return false;
      const bool algo = !c.l.empty();
      for (char ch : c.l) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != ',' && ch != '-')
          return false;
      }
      return algo;
    }
    case 'q':
    case 'S':
    case 'D':
      return c.Num() && c.Fim();
    case 'R':
      return c.Numeros(2) && c.Fim();
    case 'P':
      return c.Num() && (c.Fim() || (c.Um(",") && c.Num() && c.Fim()));
    case 'O':
      for (char ch : c.l) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != ',') return false;
      }
      return true;
    case 'I':
      return c.Um("78") && c.Um(",") && c.Palavra() &&
             (c.Fim() || (c.Um(",") && c.Num() && c.Fim()));
    case 'L':
      return c.Um("O") && c.Numeros(4) && c.Fim();
    case 'X':
      return c.Numeros(5) && c.Fim();
    default:
      return false;
  }
}

}  // namespace

Linguagem Reconhece(std::string_view b) {
  if (!b.empty() && b[0] == '\x02') return Linguagem::Ppla;
  // ESC/POS: a stream that opens with one of its commands (ESC @, or straight to a mode, a
  // table or a symbol: ESC, GS or FS).
  if (!b.empty()) {
    const auto primeiro = static_cast<unsigned char>(b[0]);
    if (primeiro == quorvelt::escpos::kEsc || primeiro == quorvelt::escpos::kGs || primeiro == 0x1C)
      return Linguagem::EscPos;
  }
  // PPLB: the first line that says anything is one of its commands in full, and so are most
  // of the first hundred (a command the printer does not know among them is still PPLB).
  std::size_t i = 0;
  int lidas = 0, comandos = 0;
  while (i < b.size() && lidas < 100) {
    std::size_t fim = b.find('\n', i);
    if (fim == std::string_view::npos) fim = b.size();
    std::string_view l = b.substr(i, fim - i);
    while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    i = fim + 1;
    if (l.empty()) continue;
    const bool comando = ComandoPplb(l);
    if (lidas++ == 0 && !comando) return Linguagem::Texto;
    comandos += comando ? 1 : 0;
  }
  return lidas > 0 && 2 * comandos > lidas ? Linguagem::Pplb : Linguagem::Texto;
}

Resultado Adivinha(std::string_view bytes, const Opcoes& o, Linguagem* usada) {
  const Linguagem l = Reconhece(bytes);
  if (usada) *usada = l;
  Resultado r = Le(bytes, l, o);
  if (r.desenhadas > 0 || l == Linguagem::Texto) return r;
  // A guess must not make a stream with printable text say that nothing prints.
  const bool temTexto = std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b != 0x7F;
  });
  if (!temTexto) return r;
  Resultado t = LeTexto(bytes, o);
  t.avisos.insert(t.avisos.begin(), {0, std::string("lido como ") + NomeDaLinguagem(l) +
                                            " não imprime nada: desenhado como texto"});
  if (usada) *usada = Linguagem::Texto;
  return t;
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

Resultado Le(std::string_view bytes, Linguagem l, const Opcoes& o) {
  switch (l) {
    case Linguagem::EscPos:
      return LeEscPos(bytes, o);
    case Linguagem::Pplb:
      return LePplb(bytes, o);
    case Linguagem::Ppla:
      return LePpla(bytes, o);
    case Linguagem::Texto:
      break;
  }
  return LeTexto(bytes, o);
}

}  // namespace quorvelt::previa
