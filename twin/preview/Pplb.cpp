// PPLB, read by its programming manual: one command a line, parameters separated by commas,
// positions in dots at 203 dots an inch, the image drawn when P asks for labels.

#include <algorithm>

#include "twin/preview/Interno.h"

namespace quorvelt::previa {

using namespace interno;

namespace {

constexpr int kLarguraPadrao = 832;  // the print head's width, 104 mm

// The resident fonts 1 to 5, each cell in dots.
constexpr Celula kFontes[] = {{8, 12}, {10, 16}, {12, 20}, {14, 24}, {32, 48}};

struct Etiqueta {
  int largura = kLarguraPadrao;
  int comprimento = 0;  // 0: not set, the picture takes the height of its fields
  int refX = 0, refY = 0;
  // ZT, the default, puts the origin at the label's bottom right: the image comes out turned
  // half a turn from the way its fields are placed. ZB puts the origin at the top left.
  bool origemNoTopo = false;
  std::vector<Campo> campos;
  long pontosDosCampos = 0;
};

class Leitor {
 public:
  Leitor(Resultado& r, const Opcoes& o) : r_(r), o_(o), aviso_(r.avisos) {}

  void Linha(std::string_view l, std::size_t pos) {
    while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty()) return;
    pos_ = pos;
    const char c = l[0];
    const std::string_view resto = l.substr(1);
    if (l == "N") {
      e_.campos.clear();
      e_.pontosDosCampos = 0;
    } else if (l == "ZB" || l == "ZT") {
      e_.origemNoTopo = l == "ZB";
    } else if (l == "JF" || l == "JB") {
      // Top-of-form backup on or off: the label's picture is the same.
    } else if (c == 'Q') {
      Comprimento(resto);
    } else if (c == 'q') {
      Largura(resto);
    } else if (c == 'R') {
      Referencia(resto);
    } else if (c == 'I') {
      Tabela(resto);
    } else if (c == 'S' || c == 'D' || c == 'O' || c == 'U') {
      // Speed, density, options, dump: nothing to draw.
    } else if (c == 'A') {
      TextoA(resto);
    } else if (c == 'B') {
      Barras(resto);
    } else if (l.substr(0, 2) == "LO") {
      Reta(l.substr(2));
    } else if (c == 'X') {
      Moldura(resto);
    } else if (c == 'P') {
      Imprime(resto);
    } else {
      Aviso(std::string("comando PPLB desconhecido: \"") + Trecho(l) + "\"");
    }
  }

 private:
  void Aviso(std::string texto) { aviso_(pos_, std::move(texto)); }

  // The comma-separated numbers of a command; nothing (and a warning) when one is missing or
  // not a number.
  std::optional<std::vector<long>> Numeros(std::string_view s, std::size_t minimo,
                                           const char* comando) {
    std::vector<long> r;
    for (auto p : Separa(s, ',')) {
      const auto n = Numero(p);
      if (!n) break;
      r.push_back(*n);
    }
    if (r.size() < minimo) {
      Aviso(std::string("parâmetros inválidos em ") + comando + ": \"" + Trecho(s) + "\"");
      return std::nullopt;
    }
    return r;
  }

  bool Dentro(long v, long min, long max, const char* oque) {
    if (v >= min && v <= max) return true;
    Aviso(std::string(oque) + " fora de " + std::to_string(min) + " a " + std::to_string(max) +
          ": " + std::to_string(v));
    return false;
  }

  // I p1,p2,p3: 8 (or 7) data bits, the code page, the country. The 8-bit pages by number:
  // 0 DOS 437, 1 DOS 850, 2 DOS 852, 3 DOS 860, 4 DOS 863, 5 DOS 865, 10 DOS 866; A Windows 1252.
  void Tabela(std::string_view s) {
    const auto p = Separa(s, ',');
    if (p.size() < 2 || p[0] != "8") {
      Aviso("conjunto de caracteres não desenhado (fica o DOS 437): \"" + Trecho(s) + "\"");
      return;
    }
    static constexpr struct {
      std::string_view codigo;
      int tabela;
    } kPaginas[] = {{"0", kTabela437}, {"1", kTabela850}, {"2", kTabela852},  {"3", kTabela860},
                    {"4", kTabela863}, {"5", kTabela865}, {"10", kTabela866}, {"A", kTabela1252}};
    for (const auto& k : kPaginas) {
      if (k.codigo == p[1]) {
        tabela_ = k.tabela;
        return;
      }
    }
    Aviso("página de código \"" + Trecho(p[1]) + "\" não desenhada (fica a " +
          NomeDaTabela(tabela_) + ")");
  }

  void Comprimento(std::string_view s) {
    // Q p1,p2: the label's length and the gap between labels, in dots; p2 may name a black
    // mark (B) and an offset, which do not change the picture.
    const auto partes = Separa(s, ',');
    const auto n = Numero(partes[0]);
    if (!n || partes.size() < 2) {
      Aviso("parâmetros inválidos em Q: \"" + Trecho(s) + "\"");
      return;
    }
    if (*n < 1) {
      Aviso("comprimento de etiqueta inválido: " + std::to_string(*n));
      return;
    }
    if (*n > kLadoMaximo) {
      Aviso("etiqueta de " + std::to_string(*n * 254 / 2030) +
            " mm de comprimento: maior que o limite de " +
            std::to_string(kLadoMaximo * 254 / 2030) + " mm; desenhada até ele (cortado em " +
            std::to_string(kLadoMaximo) + " pontos)");
    }
    e_.comprimento = static_cast<int>(std::min<long>(*n, kLadoMaximo));
  }

  void Largura(std::string_view s) {
    const auto n = Numeros(s, 1, "q");
    if (!n || !Dentro((*n)[0], 1, kLadoMaximo, "largura de etiqueta")) return;
    e_.largura = static_cast<int>((*n)[0]);
  }

  void Referencia(std::string_view s) {
    const auto n = Numeros(s, 2, "R");
    if (!n || !Dentro((*n)[0], 0, kLadoMaximo, "referência x") ||
        !Dentro((*n)[1], 0, kLadoMaximo, "referência y"))
      return;
    e_.refX = static_cast<int>((*n)[0]);
    e_.refY = static_cast<int>((*n)[1]);
  }

  // The quoted data of a field: \" and \\ stand for themselves. Nothing (and a warning) when
  // the field holds no quoted text: counters and variables are not drawn.
  std::optional<std::string> Dados(std::string_view s) {
    if (s.size() < 2 || s.front() != '"') {
      Aviso("campo sem texto entre aspas (contadores e variáveis não são desenhados): \"" +
            Trecho(s) + "\"");
      return std::nullopt;
    }
    std::string r;
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
        r += s[++i];
      } else if (s[i] == '"') {
        return r;
      } else {
        r += s[i];
      }
    }
    Aviso("campo sem aspas de fechamento");
    return r;
  }

  // Splits "p1,...,pn,"DATA"" into the n parameters and what follows them.
  bool Parametros(std::string_view s, std::size_t n, std::vector<std::string_view>& p,
                  std::string_view& dados, const char* comando) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t virgula = s.find(',', i);
      if (virgula == std::string_view::npos) {
        Aviso(std::string("parâmetros faltando em ") + comando + ": \"" + Trecho(s) + "\"");
        return false;
      }
      p.push_back(s.substr(i, virgula - i));
      i = virgula + 1;
    }
    dados = s.substr(i);
    return true;
  }

  void Guarda(Campo c) {
    const long area = static_cast<long>(c.desenho.Largura()) * c.desenho.Altura();
    if (c.desenho.Vazio()) {
      Aviso("campo grande demais para desenhar");
      return;
    }
    if (e_.pontosDosCampos + area > kPontosMaximos || !Reserva(r_, area)) {
      Aviso("campos demais nesta etiqueta: este não é desenhado");
      return;
    }
    e_.pontosDosCampos += area;
    e_.campos.push_back(std::move(c));
  }

  void TextoA(std::string_view s) {
    std::vector<std::string_view> p;
    std::string_view dados;
    if (!Parametros(s, 7, p, dados, "A")) return;
    const auto x = Numero(p[0]), y = Numero(p[1]), rot = Numero(p[2]), hm = Numero(p[4]),
               vm = Numero(p[5]);
    if (!x || !y || !rot || !hm || !vm) {
      Aviso("parâmetros inválidos em A: \"" + Trecho(s) + "\"");
      return;
    }
    const auto fonte = Numero(p[3]);
    if (!fonte) {
      Aviso("fonte carregada \"" + Trecho(p[3]) + "\" não desenhada: só as residentes 1 a 5");
      return;
    }
    if (!Dentro(*fonte, 1, 5, "fonte") || !Dentro(*rot, 0, 3, "rotação") ||
        !Dentro(*hm, 1, 8, "multiplicador horizontal") ||
        !Dentro(*vm, 1, 9, "multiplicador vertical") || !Dentro(*x, 0, kLadoMaximo, "x") ||
        !Dentro(*y, 0, kLadoMaximo, "y"))
      return;
    if (p[6] != "N" && p[6] != "R") {
      Aviso("cor do texto inválida (N ou R): \"" + Trecho(p[6]) + "\"");
      return;
    }
    const auto texto = Dados(dados);
    if (!texto) return;
    const Celula cel = kFontes[*fonte - 1];
    const std::size_t cabem = CabemCaracteres(cel.largura * static_cast<int>(*hm), kLadoMaximo);
    if (texto->size() > cabem)
      Aviso("texto de " + std::to_string(texto->size()) + " caracteres cortado em " +
            std::to_string(cabem));
    Campo c;
    c.desenho = interno::Texto(Decodifica(*texto, tabela_), cel, static_cast<int>(*hm),
                               static_cast<int>(*vm));
    c.x = static_cast<int>(*x);
    c.y = static_cast<int>(*y);
    c.rotacao = static_cast<int>(*rot);
    c.reverso = p[6] == "R";
    if (!texto->empty()) Guarda(std::move(c));
  }

  void Barras(std::string_view s) {
    std::vector<std::string_view> p;
    std::string_view dados;
    if (!Parametros(s, 8, p, dados, "B")) return;
    const auto x = Numero(p[0]), y = Numero(p[1]), rot = Numero(p[2]), estreita = Numero(p[4]),
               larga = Numero(p[5]), altura = Numero(p[6]);
    if (!x || !y || !rot || !estreita || !larga || !altura) {
      Aviso("parâmetros inválidos em B: \"" + Trecho(s) + "\"");
      return;
    }
    const std::string_view tipo = p[3];
    if (tipo != "2" && tipo != "2C" && tipo != "2D") {
      Aviso("código de barras do tipo \"" + Trecho(tipo) +
            "\" não desenhado: só o Intercalado 2 de 5 (2, 2C, 2D)");
      return;
    }
    if (!Dentro(*rot, 0, 3, "rotação") || !Dentro(*estreita, 1, 10, "barra estreita") ||
        !Dentro(*larga, *estreita, 30, "barra larga") ||
        !Dentro(*altura, 1, kLadoMaximo, "altura das barras") || !Dentro(*x, 0, kLadoMaximo, "x") ||
        !Dentro(*y, 0, kLadoMaximo, "y"))
      return;
    if (p[7] != "B" && p[7] != "N") {
      Aviso("legenda inválida (B ou N): \"" + Trecho(p[7]) + "\"");
      return;
    }
    auto dadosLidos = Dados(dados);
    if (!dadosLidos) return;
    std::string digitos = *dadosLidos;
    // The check digit is added for 2C and 2D; only 2D shows it in the legend.
    std::string legenda = digitos;
    if (tipo != "2" && Elementos2de5(digitos)) {
      digitos += Digito2de5(digitos);
      if (tipo == "2D") legenda = digitos;
    }
    // Past what a label could ever hold, the code is refused before it is encoded.
    if (digitos.size() > static_cast<std::size_t>(kLadoMaximo)) {
      Aviso("código de barras comprido demais: " + std::to_string(digitos.size()) + " dígitos");
      return;
    }
    const auto elementos = Elementos2de5(digitos);
    if (!elementos) {
      Aviso("código Intercalado 2 de 5 só com dígitos: \"" + Trecho(digitos) + "\"");
      return;
    }
    const Celula celLegenda = *estreita <= 2   ? kFontes[1]
                              : *estreita == 3 ? kFontes[2]
                                               : kFontes[3];
    Campo c;
    int inicio = 0;
    c.desenho =
        interno::Barras(*elementos, static_cast<int>(*estreita), static_cast<int>(*larga),
                        static_cast<int>(*altura), p[7] == "B" ? legenda : "", celLegenda, &inicio);
    c.ancoraX = inicio;  // the bars start at x; a wider readable line spreads either side
    c.x = static_cast<int>(*x);
    c.y = static_cast<int>(*y);
    c.rotacao = static_cast<int>(*rot);
    Guarda(std::move(c));
  }

  void Reta(std::string_view s) {
    const auto n = Numeros(s, 4, "LO");
    if (!n) return;
    const auto& v = *n;
    if (!Dentro(v[0], 0, kLadoMaximo, "x") || !Dentro(v[1], 0, kLadoMaximo, "y") ||
        !Dentro(v[2], 1, kLadoMaximo, "largura da linha") ||
        !Dentro(v[3], 1, kLadoMaximo, "altura da linha"))
      return;
    Campo c;
    c.desenho = Desenho(static_cast<int>(v[2]), static_cast<int>(v[3]));
    c.desenho.Retangulo(0, 0, c.desenho.Largura(), c.desenho.Altura());
    c.x = static_cast<int>(v[0]);
    c.y = static_cast<int>(v[1]);
    Guarda(std::move(c));
  }

  void Moldura(std::string_view s) {
    // X x,y,espessura,xfim,yfim: a box's outline.
    const auto n = Numeros(s, 5, "X");
    if (!n) return;
    const auto& v = *n;
    if (!Dentro(v[0], 0, kLadoMaximo, "x") || !Dentro(v[1], 0, kLadoMaximo, "y") ||
        !Dentro(v[3], v[0] + 1, kLadoMaximo, "x final") ||
        !Dentro(v[4], v[1] + 1, kLadoMaximo, "y final") ||
        !Dentro(v[2], 1, kLadoMaximo, "espessura"))
      return;
    const int w = static_cast<int>(v[3] - v[0]), h = static_cast<int>(v[4] - v[1]);
    const int t = static_cast<int>(std::min<long>(v[2], std::min(w, h)));
    Campo c;
    c.desenho = Desenho(w, h);
    c.desenho.Retangulo(0, 0, w, t);
    c.desenho.Retangulo(0, h - t, w, t);
    c.desenho.Retangulo(0, 0, t, h);
    c.desenho.Retangulo(w - t, 0, t, h);
    c.x = static_cast<int>(v[0]);
    c.y = static_cast<int>(v[1]);
    Guarda(std::move(c));
  }

  void Imprime(std::string_view s) {
    // P p1[,p2]: p1 sets of labels, p2 copies of each.
    const auto n = Numeros(s, 1, "P");
    if (!n || !Dentro((*n)[0], 1, 65535, "quantidade de etiquetas")) return;
    const long copias = n->size() > 1 ? std::max<long>((*n)[1], 1) : 1;
    if (r_.desenhadas >= kPaginasMaximas) {
      Esgotado();
      return;
    }
    int altura = e_.comprimento > 0 ? e_.comprimento : o_.comprimentoEtiqueta;
    if (altura <= 0) {
      // No length given: as long as the fields need.
      altura = 1;
      for (const auto& c : e_.campos) altura = std::max(altura, Cobre(c).y1 + e_.refY);
      altura = std::min(altura, kLadoMaximo);
    }
    // Placing the fields is work of their size again: it is counted against the stream's
    // budget, so a label printed many times over costs what it draws.
    if (static_cast<long>(e_.largura) * altura > kPontosMaximos) {
      Aviso(Excesso(e_.largura, altura, 203));
      return;
    }
    if (esgotado_ || !Reserva(r_, e_.pontosDosCampos)) {
      Esgotado();
      return;
    }
    Pagina pg;
    pg.desenho = Desenho(e_.largura, altura);
    if (pg.desenho.Vazio()) {
      Aviso(Excesso(e_.largura, altura, 203));
      return;
    }
    for (Campo c : e_.campos) {
      c.x += e_.refX;
      c.y += e_.refY;
      const auto cx = Cobre(c);
      if (cx.x1 > e_.largura || cx.y1 > altura || cx.x0 < 0 || cx.y0 < 0)
        Aviso("campo além da borda da etiqueta: cortado");
      Cola(pg.desenho, c);
    }
    if (!e_.origemNoTopo) pg.desenho.MeiaVolta();
    pg.copias = static_cast<int>(std::min<long>((*n)[0] * copias, 1L << 30));
    if (!Entrega(r_, o_, std::move(pg))) Esgotado();
  }

  void Esgotado() {
    if (esgotado_) return;
    esgotado_ = true;
    Aviso(NaoEntregue(r_, "etiquetas demais: a partir desta não são desenhadas"));
  }

  Resultado& r_;
  const Opcoes& o_;
  interno::Avisos aviso_;
  Etiqueta e_;
  std::size_t pos_ = 0;
  int tabela_ = kTabela437;  // the printer's default page
  bool esgotado_ = false;
};

}  // namespace

Resultado LePplb(std::string_view bytes, const Opcoes& o) {
  Resultado r;
  Leitor leitor(r, o);
  std::size_t inicio = 0;
  while (inicio < bytes.size()) {
    std::size_t fim = bytes.find('\n', inicio);
    if (fim == std::string_view::npos) fim = bytes.size();
    leitor.Linha(bytes.substr(inicio, fim - inicio), inicio);
    inicio = fim + 1;
  }
  return r;
}

}  // namespace quorvelt::previa
