#include "text/Numero.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

bool Digito(char c) {
  return c >= '0' && c <= '9';
}

void Normaliza(Decimal& d) {
  const auto a = d.inteiro.find_first_not_of('0');
  d.inteiro = a == std::string::npos ? std::string{} : d.inteiro.substr(a);
  const auto b = d.fracao.find_last_not_of('0');
  d.fracao = b == std::string::npos ? std::string{} : d.fracao.substr(0, b + 1);
  if (d.zero()) d.negativo = false;
}

// Adds one to a string of decimal digits.
std::string MaisUm(std::string digitos) {
  for (auto i = digitos.size(); i-- > 0;) {
    if (digitos[i] != '9') {
      ++digitos[i];
      return digitos;
    }
    digitos[i] = '0';
  }
  return "1" + digitos;
}

// Whether the digits after the first `n` of the fraction call for rounding up, halves to even
// (the last kept digit decides a tie).
bool SobeParaPar(const std::string& fracao, std::size_t n, char ultimoMantido) {
  if (fracao.size() <= n) return false;
  const char c = fracao[n];
  if (c > '5') return true;
  if (c < '5') return false;
  if (fracao.size() > n + 1) return true;  // no trailing zeros are kept, so the rest is > 0
  return (ultimoMantido - '0') % 2 == 1;
}

// The decimal to `casas` places: a half goes to the even neighbour, or away from zero.
Decimal Arredonda(const Decimal& d, std::size_t casas, bool metadeParaPar) {
  std::string fracao = d.fracao.substr(0, std::min(casas, d.fracao.size()));
  fracao.resize(casas, '0');
  std::string digitos = d.inteiro + fracao;
  const bool sobe = metadeParaPar ? SobeParaPar(d.fracao, casas, digitos.back())
                                  : d.fracao.size() > casas && d.fracao[casas] >= '5';
  if (sobe) digitos = MaisUm(digitos);
  Decimal r;
  r.negativo = d.negativo;
  r.inteiro = digitos.substr(0, digitos.size() - casas);
  r.fracao = digitos.substr(digitos.size() - casas);
  Normaliza(r);
  return r;
}

Falha NaoNumero() {
  return Falha(erro::kIncompativel, erro::Mensagem(erro::kIncompativel));
}
Falha Estouro() {
  return Falha(erro::kEstouro, erro::Mensagem(erro::kEstouro));
}

bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The numeric-prefix reading, telling also whether it took the whole text with a digit in it.
Decimal Le(std::string_view texto, bool& completo) {
  Decimal d;
  bool sinalVisto = false, ponto = false, digitoVisto = false;
  completo = true;
  for (char c : texto) {
    if (Branco(c)) continue;
    if (!sinalVisto && !digitoVisto && !ponto && (c == '-' || c == '+')) {
      sinalVisto = true;
      d.negativo = c == '-';
    } else if (Digito(c)) {
      digitoVisto = true;
      (ponto ? d.fracao : d.inteiro) += c;
    } else if (c == '.' && !ponto) {
      ponto = true;
      sinalVisto = true;
    } else {
      completo = false;
      break;
    }
  }
  completo = completo && digitoVisto;
  Normaliza(d);
  return d;
}

}  // namespace

Decimal LeNumero(std::string_view texto) {
  bool completo = false;
  return Le(texto, completo);
}

bool NumeroCompleto(std::string_view texto) {
  bool completo = false;
  Le(texto, completo);
  return completo;
}

bool SoBrancos(std::string_view texto) {
  for (char c : texto) {
    if (!Branco(c)) return false;
  }
  return true;
}

Decimal LeValorCompleto(std::string_view texto) {
  bool completo = false;
  Decimal d = Le(texto, completo);
  if (completo) return d;
  // Enough of the text to recognise it, never a page of it. A control character shows as "?":
  // removed, "5\x01" would be quoted as "5", a number; kept, a terminal would take it for a
  // command.
  const std::string valido = utf8::Valido(utf8::Prefixo(texto, 30));
  std::string mostrado;
  for (std::size_t i = 0; i < valido.size(); ++i) {
    const auto b = static_cast<unsigned char>(valido[i]);
    if (b < 0x20 || b == 0x7F) {
      mostrado += '?';
    } else if (b == 0xC2 && i + 1 < valido.size() &&
               static_cast<unsigned char>(valido[i + 1]) <= 0x9F) {
      mostrado += '?';  // a C1 control, U+0080..U+009F
      ++i;
    } else {
      mostrado += valido[i];
    }
  }
  if (utf8::Comprimento(texto) > 30) mostrado += "...";
  throw Falha(erro::kValorIlegivel,
              "O valor \"" + mostrado +
                  "\" não é um número (o separador decimal é o ponto, sem separador de milhar: "
                  "1234.56)");
}

double ParaDouble(const Decimal& d) {
  if (d.zero()) return 0.0;
  std::string s = d.negativo ? "-" : "";
  s += d.inteiro.empty() ? "0" : d.inteiro;
  if (!d.fracao.empty()) s += "." + d.fracao;
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    const bool grande = d.inteiro.size() > 1;
    v = grande ? std::numeric_limits<double>::infinity() : 0.0;
    if (d.negativo) v = -v;
  }
  return v;
}

std::optional<std::int16_t> InteiroPar16(const Decimal& d) {
  if (d.inteiro.size() > 6) return std::nullopt;
  long v = d.inteiro.empty() ? 0 : std::stol(d.inteiro);
  const char ultimo = d.inteiro.empty() ? '0' : d.inteiro.back();
  if (SobeParaPar(d.fracao, 0, ultimo)) ++v;
  if (d.negativo) v = -v;
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(v);
}

std::int16_t ParaInteiro(std::string_view texto) {
  auto a = texto.find_first_not_of(" \t");
  if (a == std::string_view::npos) throw NaoNumero();
  const auto b = texto.find_last_not_of(" \t");
  texto = texto.substr(a, b - a + 1);

  std::size_t i = 0;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) negativo = texto[i++] == '-';
  std::string inteiro, fracao;
  while (i < texto.size() && Digito(texto[i])) inteiro += texto[i++];
  if (i < texto.size() && texto[i] == '.') {
    ++i;
    while (i < texto.size() && Digito(texto[i])) fracao += texto[i++];
  }
  if (inteiro.empty() && fracao.empty()) throw NaoNumero();
  long expoente = 0;
  if (i < texto.size() && (texto[i] == 'e' || texto[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) expNeg = texto[i++] == '-';
    if (i >= texto.size() || !Digito(texto[i])) throw NaoNumero();
    while (i < texto.size() && Digito(texto[i])) {
      if (expoente < 1000000) expoente = expoente * 10 + (texto[i] - '0');
      ++i;
    }
    if (expNeg) expoente = -expoente;
  }
  if (i != texto.size()) throw NaoNumero();

  // Move the decimal point by the exponent, on the digits themselves.
  std::string digitos = inteiro + fracao;
  const bool nulo = digitos.find_first_not_of('0') == std::string::npos;
  long ponto = static_cast<long>(inteiro.size()) + expoente;
  Decimal d;
  d.negativo = negativo;
  if (nulo) return 0;
  if (ponto > static_cast<long>(digitos.size()) + 8) throw Estouro();
  if (ponto < -2) return 0;  // far below one half
  while (ponto > static_cast<long>(digitos.size())) digitos += '0';
  while (ponto < 0) {
    digitos.insert(digitos.begin(), '0');
    ++ponto;
  }
  d.inteiro = digitos.substr(0, static_cast<std::size_t>(ponto));
  d.fracao = digitos.substr(static_cast<std::size_t>(ponto));
  Normaliza(d);
  const auto v = InteiroPar16(d);
  if (!v) throw Estouro();
  return *v;
}

Decimal ArredondaQuatro(const Decimal& d) {
  return Arredonda(d, 4, true);
}

std::optional<Moeda> ParaMoeda(const Decimal& d) {
  if (d.inteiro.size() > 15) return std::nullopt;
  const Decimal q = ArredondaQuatro(d);
  std::string quatro = q.fracao;
  quatro.resize(4, '0');
  const std::string digitos = q.inteiro + quatro;
  // At most 20 digits here, which fit an unsigned 64-bit number.
  std::uint64_t v = 0;
  for (char c : digitos) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  const std::uint64_t limite =
      static_cast<std::uint64_t>(std::numeric_limits<Moeda>::max()) + (d.negativo ? 1 : 0);
  if (v > limite) return std::nullopt;
  if (d.negativo) return static_cast<Moeda>(0 - v);
  return static_cast<Moeda>(v);
}

Decimal DeMoeda(Moeda m) {
  Decimal d;
  d.negativo = m < 0;
  const std::uint64_t abs = m < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(m)
                                  : static_cast<std::uint64_t>(m);
  d.inteiro = std::to_string(abs / 10000);
  std::string f = std::to_string(abs % 10000);
  d.fracao = std::string(4 - f.size(), '0') + f;
  Normaliza(d);
  return d;
}

Decimal ArredondaCentavos(const Decimal& d) {
  return Arredonda(d, 2, false);
}

std::string FormataValor(const Decimal& d, std::string_view milhar, std::string_view decimal) {
  const Decimal c = ArredondaCentavos(d);
  const std::string inteiro = c.inteiro.empty() ? "0" : c.inteiro;
  std::string r = c.negativo ? "-" : "";
  for (std::size_t i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) r += milhar;
    r += inteiro[i];
  }
  std::string f = c.fracao;
  f.resize(2, '0');
  r += decimal;
  r += f;
  return r;
}

}  // namespace quorvelt
