#include "text/Extenso.h"

#include <array>
#include <cstring>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

using namespace std::string_view_literals;

// Indexed by the hundreds digit.
constexpr std::array<std::string_view, 10> kCentenas{
    ""sv,           "ceNto"sv,      "dUzeNtos"sv,   "trEzeNtos"sv,  "quAtrOceNtos"sv,
    "quInheNtos"sv, "seiSceNtos"sv, "sEtEceNtos"sv, "oItOceNtos"sv, "nOvEceNtos"sv};

// Indexed by the tens digit (2 to 9).
constexpr std::array<std::string_view, 10> kDezenas{
    ""sv,          ""sv,         "viNte"sv,   "triNta"sv,  "quAreNta"sv,
    "ciNqueNta"sv, "seSseNta"sv, "sEteNta"sv, "oIteNta"sv, "nOveNta"sv};

// Indexed by the value 1 to 19.
constexpr std::array<std::string_view, 20> kUnidades{
    ""sv,         "um"sv,     "doIs"sv,      "tres"sv,      "quAtro"sv,  "ciNco"sv,   "seis"sv,
    "sEte"sv,     "oIto"sv,   "nOve"sv,      "dez"sv,       "oNze"sv,    "dOze"sv,    "trEze"sv,
    "quAtoRze"sv, "quiNze"sv, "dEzeSseis"sv, "dEzeSsEte"sv, "dEzoIto"sv, "dEzEnOve"sv};

constexpr std::string_view kE = " e "sv;
constexpr std::string_view kVirgula = ", "sv;
constexpr std::string_view kDeReais = " de rEais "sv;  // the join and its one blank
constexpr std::string_view kReaisMil = " rEais "sv;
constexpr std::string_view kReais = " rEais"sv;
constexpr std::string_view kReal = " rEal"sv;

// A fixed buffer: the longest amount text is well under 256 characters (three groups of at
// most 33, one of at most 18, the centavos and the joins), so no bound check is needed.
class Texto {
 public:
  void Poe(std::string_view s) {
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  void Grupo(int n) {
    if (n == 100) {
      Poe("Cem"sv);
      return;
    }
    if (n > 100) {
      Poe(kCentenas[static_cast<std::size_t>(n / 100)]);
      n %= 100;
      if (n != 0) Poe(kE);
    }
    if (n > 19) {
      Poe(kDezenas[static_cast<std::size_t>(n / 10)]);
      n %= 10;
      if (n != 0) Poe(kE);
    }
    if (n > 0) Poe(kUnidades[static_cast<std::size_t>(n)]);
  }
  std::string_view Vista() const { return {buf_, n_}; }

 private:
  char buf_[256];
  std::size_t n_ = 0;
};

Falha FalhaNegativo() {
  return Falha(erro::kValorNegativo, erro::Mensagem(erro::kValorNegativo));
}
Falha FalhaGrande() {
  return Falha(erro::kValorGrande, erro::Mensagem(erro::kValorGrande));
}

// Centavos of the amount, halves away from zero, inside the range or a Falha.
std::int64_t Centavos(Moeda valor) {
  if (valor < 0) {
    if (valor > -50) return 0;  // rounds to zero centavos
    throw FalhaNegativo();
  }
  if (valor > kMaiorExtenso + 49) throw FalhaGrande();
  return (valor + 50) / 100;
}

void Escreve(Moeda valor, Texto& r) {
  const std::int64_t centavos = Centavos(valor);
  const std::int64_t reais = centavos / 100;
  const int c = static_cast<int>(centavos % 100);
  const int b = static_cast<int>(reais / 1'000'000'000);
  const int m = static_cast<int>(reais / 1'000'000 % 1000);
  const int t = static_cast<int>(reais / 1000 % 1000);
  const int u = static_cast<int>(reais % 1000);

  if (b != 0) {
    r.Grupo(b);
    r.Poe(b == 1 ? " bIlhao"sv : " bIlhoes"sv);
    if (m == 0 && t == 0 && u == 0) {
      r.Poe(kDeReais);
    } else if (t == 0 || u == 0) {
      r.Poe(kE);
    } else {
      r.Poe(kVirgula);
    }
  }
  if (m != 0) {
    r.Grupo(m);
    r.Poe(m == 1 ? " mIlhao"sv : " mIlhoes"sv);
    if (t == 0 && u == 0) {
      r.Poe(kDeReais);
    } else if (t == 0 || u == 0) {
      r.Poe(kE);
    } else {
      r.Poe(kVirgula);
    }
  }
  if (t != 0) {
    r.Grupo(t);
    r.Poe(" mil"sv);
    r.Poe(u == 0 ? kReaisMil : kE);
  }
  if (u != 0) {
    r.Grupo(u);
    r.Poe(b == 0 && m == 0 && t == 0 && u == 1 ? kReal : kReais);
    if (c != 0) r.Poe(kE);
  }
  if (c != 0) {
    r.Grupo(c);
    r.Poe(c == 1 ? " ceNtAvo"sv : " ceNtAvos"sv);
  }
}

}  // namespace

std::string ExtensoGrupo(int n) {
  if (n < 0 || n > 999)
    throw Falha(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido) + ": grupo " +
                                          std::to_string(n) + " fora de 0 a 999");
  Texto r;
  r.Grupo(n);
  return std::string(r.Vista());
}

std::string Extenso(Moeda valor) {
  Texto r;
  Escreve(valor, r);
  return std::string(r.Vista());
}

void ExtensoEm(Moeda valor, std::string& saida) {
  Texto r;
  Escreve(valor, r);
  saida.append(r.Vista());
}

Moeda LeValor(std::string_view texto) {
  const Decimal d = LeNumero(texto);
  if (d.negativo) throw FalhaNegativo();  // zero is never negative once read
  const auto m = ParaMoeda(d);
  if (!m || *m > kMaiorExtenso + 49) throw FalhaGrande();
  return *m;
}

}  // namespace quorvelt
