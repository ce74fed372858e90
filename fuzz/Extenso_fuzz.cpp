// Any 64-bit currency value through the amount in words: the text uses only the words of a
// check, reads back as the amount it was made from, and a value out of range is refused the same
// way by the words and by the host's amount text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/Exige.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Extenso.h"
#include "text/QuebraLinha.h"
#include "text/Utf8.h"

namespace {

using quorvelt::Moeda;

std::string Minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// What each number word is worth; the scale and currency words are handled apart.
int Valor(const std::string& w) {
  static const char* const kAte19[] = {"",       "um",        "dois",      "tres",    "quatro",
                                       "cinco",  "seis",      "sete",      "oito",    "nove",
                                       "dez",    "onze",      "doze",      "treze",   "quatorze",
                                       "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
  static const char* const kDezenas[] = {"",          "",         "vinte",   "trinta",  "quarenta",
                                         "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
  static const char* const kCentenas[] = {
      "",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
      "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};
  for (int i = 1; i < 20; ++i)
    if (w == kAte19[i]) return i;
  for (int i = 2; i < 10; ++i)
    if (w == kDezenas[i]) return 10 * i;
  for (int i = 1; i < 10; ++i)
    if (w == kCentenas[i]) return 100 * i;
  if (w == "cem") return 100;
  return -1;
}

// Reads the words back into centavos, checking the grammar on the way: singular scale and
// currency words go with exactly one, and every word is a known one.
std::int64_t Le(const std::string& texto) {
  std::int64_t total = 0, grupo = 0, reais = 0, centavos = 0;
  bool temReais = false, temCentavos = false;
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t fim = texto.find(' ', i);
    if (fim == std::string::npos) fim = texto.size();
    std::string w = Minusculas(std::string_view(texto).substr(i, fim - i));
    i = fim + 1;
    Exige(!w.empty());  // no double blank, no leading blank
    if (w.back() == ',') w.pop_back();
    if (w == "e" || w == "de") continue;
    const int v = Valor(w);
    if (v >= 0) {
      grupo += v;
      continue;
    }
    const std::int64_t escala = w == "mil"                        ? 1000
                                : w == "milhao" || w == "milhoes" ? 1'000'000
                                : w == "bilhao" || w == "bilhoes" ? 1'000'000'000
                                                                  : 0;
    if (escala != 0) {
      Exige(grupo > 0 && grupo < 1000);
      Exige((w == "milhao" || w == "bilhao") == (grupo == 1) || w == "mil");
      total += grupo * escala;
      grupo = 0;
    } else if (w == "real" || w == "reais") {
      Exige(!temReais && !temCentavos);
      reais = total + grupo;
      Exige((w == "real") == (reais == 1));
      total = grupo = 0;
      temReais = true;
    } else if (w == "centavo" || w == "centavos") {
      Exige(!temCentavos && total == 0 && grupo > 0 && grupo < 100);
      Exige((w == "centavo") == (grupo == 1));
      centavos = grupo;
      grupo = 0;
      temCentavos = true;
    } else {
      std::abort();  // a word no check carries
    }
  }
  Exige(total == 0 && grupo == 0);
  return reais * 100 + centavos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvelt;
  if (size < sizeof(Moeda)) return 0;
  Moeda v;
  std::memcpy(&v, data, sizeof v);
  // The last byte, when there is one, moves the value next to the range's edges, where the
  // rounding of the last centavo decides.
  if (size > sizeof v) {
    const Moeda d = static_cast<std::int8_t>(data[sizeof v]);
    switch (data[sizeof v] % 4) {
      case 0:
        v = d;
        break;
      case 1:
        v = kMaiorExtenso + d;
        break;
      case 2:
        v = -50 + d;
        break;
      default:
        v = v / 10000 * 10000 + d;  // whole reais and the centavo halves around them
        break;
    }
  }

  // Which failure, if any, the range calls for: below -0.0050 negative, above the largest
  // amount plus the half centavo too large.
  const int esperado = v <= -50                 ? erro::kValorNegativo
                       : v > kMaiorExtenso + 49 ? erro::kValorGrande
                                                : 0;
  std::string e;
  int falha = 0;
  try {
    e = Extenso(v);
  } catch (const Falha& f) {
    falha = f.numero();
  }
  Exige(falha == esperado);

  // ExtensoEm appends to what the buffer holds, and refuses the same values.
  std::string buffer = "x";
  int falhaEm = 0;
  try {
    ExtensoEm(v, buffer);
  } catch (const Falha& f) {
    falhaEm = f.numero();
  }
  Exige(falhaEm == falha && (falha != 0 ? buffer == "x" : buffer == "x" + e));

  // The host's text of the same value, with all four decimals, is read to the same value or
  // refused for the same reason; a text can be refused as negative where the words round to 0.
  const Decimal d = DeMoeda(v);
  std::string texto = d.negativo ? "-" : "";
  texto += (d.inteiro.empty() ? "0" : d.inteiro) + "." + d.fracao;
  int falhaTexto = 0;
  try {
    Exige(LeValor(texto) == v);
  } catch (const Falha& f) {
    falhaTexto = f.numero();
  }
  if (v < 0)
    Exige(falhaTexto == erro::kValorNegativo);
  else
    Exige(falhaTexto == falha);

  if (falha != 0) return 0;
  Exige(e.empty() == (v < 50));
  Exige(e.empty() || e.front() != ' ');
  Exige(Le(e) == (v < 0 ? 0 : (v + 50) / 100));
  for (int largura : {kLarguraSerial, kLarguraPagina}) {
    const auto l = Linhas(e, largura);
    Exige(utf8::Comprimento(l.l2) == 73);
    Exige(utf8::Comprimento(l.l1) <= static_cast<std::size_t>(largura) + 1);
  }
  return 0;
}
