// The one-dimensional symbologies an ESC/POS printer draws for GS k, each from its published
// definition: the pattern of every character as bars and spaces, the start and stop, the
// check characters. The result is the width of each element in dots, bar first.

#include <array>
#include <cstring>

#include "twin/preview/Interno.h"

namespace quorvelt::previa::interno {

namespace {

// EAN and UPC: the left-hand odd set (L) of each digit, seven modules, 1 for a dark module;
// the even set (G) is R reversed and R is L inverted. The first digit of an EAN-13 chooses
// the sets of the left half.
constexpr const char* kEanL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kEanParidade[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLG", "LGLGLG", "LGLGGL", "LGGLGL"};

// CODE39: nine elements a character, bar first, 1 for wide.
constexpr const char* kCode39Caracteres = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr const char* kCode39[44] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};

// CODABAR: the modules of each character (1 dark; a run of two is a wide element).
constexpr const char* kCodabarCaracteres = "0123456789-$:/.+ABCD";
constexpr const char* kCodabar[20] = {"101010011",  "101011001",  "101001011",  "110010101",
                                      "101101001",  "110101001",  "100101011",  "100101101",
                                      "100110101",  "110100101",  "101001101",  "101100101",
                                      "1101011011", "1101101011", "1101101101", "1011011011",
                                      "1011001001", "1001001011", "1010010011", "1010011001"};

// CODE93: nine modules a character; 43 to 46 are the shift characters ($) (%) (/) (+), 47 the
// start and stop.
constexpr const char* kCode93Caracteres = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr const char* kCode93[48] = {
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010",
    "101010000", "100010010", "100001010", "110101000", "110100100", "110100010", "110010100",
    "110010010", "110001010", "101101000", "101100100", "101100010", "100110100", "100011010",
    "101011000", "101001100", "101000110", "100101100", "100010110", "110110100", "110110010",
    "110101100", "110100110", "110010110", "110011010", "101101100", "101100110", "100110110",
    "100111010", "100101110", "111010100", "111010010", "111001010", "101101110", "101110110",
    "110101110", "100100110", "111011010", "111010110", "100110010", "101011110"};

// CODE128: the widths of the six elements of each value (the stop has seven).
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Modules (1 dark) into element widths at `modulo` dots a module.
void Modulos(std::string_view m, int modulo, std::vector<int>& r) {
  std::size_t i = 0;
  // Elements alternate bar and space; a pattern that starts light begins with an empty bar.
  if (!m.empty() && m[0] == '0' && r.size() % 2 == 0) r.push_back(0);
  while (i < m.size()) {
    std::size_t j = i;
    while (j < m.size() && m[j] == m[i]) ++j;
    const bool escuro = m[i] == '1';
    if (escuro == (r.size() % 2 == 1)) {
      // Same colour as the element before: it grows.
      r.back() += static_cast<int>(j - i) * modulo;
    } else {
      r.push_back(static_cast<int>(j - i) * modulo);
    }
    i = j;
  }
}

// Wide and narrow elements (1 wide) at a ratio of 5 to 2.
void LargasEstreitas(std::string_view e, int modulo, std::vector<int>& r) {
  for (char c : e) r.push_back(c == '1' ? (5 * modulo + 1) / 2 : modulo);
}

bool Digitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

char DigitoEan(std::string_view d) {
  int soma = 0;
  bool tres = true;
  for (auto it = d.rbegin(); it != d.rend(); ++it) {
    soma += (*it - '0') * (tres ? 3 : 1);
    tres = !tres;
  }
  return static_cast<char>('0' + (10 - soma % 10) % 10);
}

std::optional<std::vector<int>> Ean(std::string digitos, std::size_t tamanho, int modulo,
                                    std::string& legenda, std::string& erro) {
  if (!Digitos(digitos) || (digitos.size() != tamanho && digitos.size() != tamanho - 1)) {
    erro = "são " + std::to_string(tamanho - 1) + " ou " + std::to_string(tamanho) + " dígitos";
    return std::nullopt;
  }
  const std::string semDigito = digitos.substr(0, tamanho - 1);
  const char dv = DigitoEan(semDigito);
  if (digitos.size() == tamanho && digitos.back() != dv) {
    erro = "dígito verificador errado";
    return std::nullopt;
  }
  digitos = semDigito + dv;
  legenda = digitos;
  std::string m = "101";
  auto r = [](const char* l) {
    std::string s(l);
    for (char& c : s) c = c == '1' ? '0' : '1';
    return s;
  };
  if (tamanho == 8) {
    for (int i = 0; i < 4; ++i) m += kEanL[digitos[i] - '0'];
    m += "01010";
    for (int i = 4; i < 8; ++i) m += r(kEanL[digitos[i] - '0']);
  } else {
    // UPC-A is an EAN-13 whose first digit is 0.
    if (tamanho == 12) digitos.insert(digitos.begin(), '0');
    const char* paridade = kEanParidade[digitos[0] - '0'];
    for (int i = 1; i <= 6; ++i) {
      std::string l = kEanL[digitos[i] - '0'];
      if (paridade[i - 1] == 'G') {
        l = r(l.c_str());
        l = std::string(l.rbegin(), l.rend());
      }
      m += l;
    }
    m += "01010";
    for (int i = 7; i <= 12; ++i) m += r(kEanL[digitos[i] - '0']);
  }
  m += "101";
  // Eleven modules of quiet zone each side, as the symbology asks.
  std::vector<int> e{0, 11 * modulo};
  Modulos(m, modulo, e);
  e.push_back(11 * modulo);
  return e;
}

std::optional<std::vector<int>> Code128(std::string_view d, int modulo, std::string& legenda,
                                        std::string& erro) {
  // The data starts with its code set: {A, {B or {C; {{ is a brace, {1 to {4 the functions,
  // {S a shift.
  if (d.size() < 2 || d[0] != '{' || (d[1] != 'A' && d[1] != 'B' && d[1] != 'C')) {
    erro = "os dados começam pelo conjunto de códigos ({A, {B ou {C)";
    return std::nullopt;
  }
  std::vector<int> valores;
  char conjunto = d[1];
  valores.push_back(conjunto == 'A' ? 103 : conjunto == 'B' ? 104 : 105);
  for (std::size_t i = 2; i < d.size(); ++i) {
    const auto c = static_cast<unsigned char>(d[i]);
    if (c == '{' && i + 1 < d.size()) {
      const char f = d[++i];
      if (f == 'A' || f == 'B' || f == 'C') {
        // Code A is 101, B 100 and C 99 from either of the others.
        if (f != conjunto) valores.push_back(f == 'A' ? 101 : f == 'B' ? 100 : 99);
        conjunto = f;
        continue;
      }
      if (f == '1') {
        valores.push_back(102);
        continue;
      }
      if (f == '{') {
        if (conjunto == 'C') {
          erro = "chave no conjunto C";
          return std::nullopt;
        }
        valores.push_back('{' - 32);
        legenda += '{';
        continue;
      }
      if (f == 'S' || f == '2' || f == '3' || f == '4') {
        valores.push_back(f == 'S'   ? 98
                          : f == '2' ? 97
                          : f == '3' ? 96
                                     : (conjunto == 'A' ? 101 : 100));
        continue;
      }
      erro = "marca {" + std::string(1, f) + " desconhecida";
      return std::nullopt;
    }
    if (conjunto == 'C') {
      if (c > 99) {
        erro = "valor acima de 99 no conjunto C";
        return std::nullopt;
      }
      valores.push_back(c);
      legenda += static_cast<char>('0' + c / 10);
      legenda += static_cast<char>('0' + c % 10);
    } else if (conjunto == 'B') {
      if (c < 32 || c > 127) {
        erro = "caractere " + Byte(c) + " fora do conjunto B";
        return std::nullopt;
      }
      valores.push_back(c - 32);
      legenda += static_cast<char>(c);
    } else {
      if (c > 95) {
        erro = "caractere " + Byte(c) + " fora do conjunto A";
        return std::nullopt;
      }
      valores.push_back(c < 32 ? c + 64 : c - 32);
      if (c >= 32) legenda += static_cast<char>(c);
    }
  }
  long soma = valores[0];
  for (std::size_t i = 1; i < valores.size(); ++i) soma += static_cast<long>(i) * valores[i];
  valores.push_back(static_cast<int>(soma % 103));
  valores.push_back(106);
  std::vector<int> e{0, 10 * modulo};
  for (int v : valores) {
    for (const char* w = kCode128[v]; *w; ++w) e.push_back((*w - '0') * modulo);
  }
  e.push_back(10 * modulo);
  return e;
}

std::optional<std::vector<int>> Code93(std::string_view d, int modulo, std::string& legenda,
                                       std::string& erro) {
  std::vector<int> valores;
  for (char c : d) {
    const char* p = c ? std::strchr(kCode93Caracteres, c) : nullptr;
    if (!p) {
      erro = "caractere " + Byte(static_cast<unsigned char>(c)) + " fora do CODE93";
      return std::nullopt;
    }
    valores.push_back(static_cast<int>(p - kCode93Caracteres));
  }
  legenda = std::string(d);
  // Two check characters, C (weights 1 to 20) and K (1 to 15), counted from the right.
  for (int peso : {20, 15}) {
    long soma = 0;
    int w = 1;
    for (auto it = valores.rbegin(); it != valores.rend(); ++it) {
      soma += static_cast<long>(w) * *it;
      w = w == peso ? 1 : w + 1;
    }
    valores.push_back(static_cast<int>(soma % 47));
  }
  std::string m = kCode93[47];
  for (int v : valores) m += kCode93[v];
  m += kCode93[47];
  m += '1';  // the termination bar
  std::vector<int> e{0, 10 * modulo};
  Modulos(m, modulo, e);
  e.push_back(10 * modulo);
  return e;
}

}  // namespace

std::optional<std::vector<int>> Simbolo(Simbologia s, std::string_view dados, int modulo,
                                        std::string& legenda, std::string& erro) {
  legenda.clear();
  switch (s) {
    case Simbologia::UpcA:
      return Ean(std::string(dados), 12, modulo, legenda, erro);
    case Simbologia::Ean13:
      return Ean(std::string(dados), 13, modulo, legenda, erro);
    case Simbologia::Ean8:
      return Ean(std::string(dados), 8, modulo, legenda, erro);
    case Simbologia::Code39: {
      std::vector<int> e{0, 10 * modulo};
      std::string texto(dados);
      // The start and stop asterisks are the printer's, added when the data lacks them.
      if (texto.empty() || texto.front() != '*') texto = "*" + texto;
      if (texto.size() < 2 || texto.back() != '*') texto += "*";
      for (char c : texto) {
        const char* p = c ? std::strchr(kCode39Caracteres, c) : nullptr;
        if (!p) {
          erro = "caractere " + Byte(static_cast<unsigned char>(c)) + " fora do CODE39";
          return std::nullopt;
        }
        LargasEstreitas(kCode39[p - kCode39Caracteres], modulo, e);
        e.push_back(modulo);  // the gap between characters
      }
      e.back() = 10 * modulo;
      legenda = texto;
      return e;
    }
    case Simbologia::Itf: {
      if (!Digitos(dados) || dados.size() % 2 != 0) {
        erro = "o ITF leva um número par de dígitos";
        return std::nullopt;
      }
      const auto elementos = Elementos2de5(dados);
      std::vector<int> e{0, 10 * modulo};
      LargasEstreitas(*elementos, modulo, e);
      e.push_back(10 * modulo);
      legenda = std::string(dados);
      return e;
    }
    case Simbologia::Codabar: {
      std::vector<int> e{0, 10 * modulo};
      if (dados.size() < 2) {
        erro = "o CODABAR leva início e fim (A a D)";
        return std::nullopt;
      }
      for (std::size_t i = 0; i < dados.size(); ++i) {
        char c = dados[i];
        if (c >= 'a' && c <= 'd') c = static_cast<char>(c - 'a' + 'A');
        const char* p = c ? std::strchr(kCodabarCaracteres, c) : nullptr;
        const bool ponta = i == 0 || i + 1 == dados.size();
        if (!p || ponta != (p - kCodabarCaracteres >= 16)) {
          erro = "caractere " + Byte(static_cast<unsigned char>(dados[i])) +
                 " fora do lugar no CODABAR";
          return std::nullopt;
        }
        Modulos(kCodabar[p - kCodabarCaracteres], modulo, e);
        e.push_back(modulo);
      }
      e.back() = 10 * modulo;
      legenda = std::string(dados);
      return e;
    }
    case Simbologia::Code93:
      return Code93(dados, modulo, legenda, erro);
    case Simbologia::Code128:
      return Code128(dados, modulo, legenda, erro);
    case Simbologia::UpcE:
      break;
  }
  erro = "UPC-E não é desenhado";
  return std::nullopt;
}

}  // namespace quorvelt::previa::interno
