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

// A word or join copied with one fixed-size move: the buffer keeps room for the spill.
template <std::size_t N>
struct Peca {
  char t[N]{};
  std::size_t n = 0;
  constexpr Peca() = default;
  constexpr explicit Peca(std::string_view s) {
    for (char c : s) t[n++] = c;
  }
  constexpr void Poe(std::string_view s) {
    for (char c : s) t[n++] = c;
  }
};
using Junta = Peca<16>;  // every join and word fits in 16

constexpr Junta kE{" e "sv};
constexpr Junta kVirgula{", "sv};
constexpr Junta kDeReais{" de rEais "sv};  // the join and its one blank
constexpr Junta kReaisMil{" rEais "sv};
constexpr Junta kReais{" rEais"sv};
constexpr Junta kReal{" rEal"sv};
constexpr Junta kBilhao{" bIlhao"sv}, kBilhoes{" bIlhoes"sv};
constexpr Junta kMilhao{" mIlhao"sv}, kMilhoes{" mIlhoes"sv};
constexpr Junta kMil{" mil"sv};
constexpr Junta kCentavo{" ceNtAvo"sv}, kCentavos{" ceNtAvos"sv};

// The words of a group: hundreds, " e ", tens, " e ", units; "Cem" for exactly 100.
constexpr Peca<48> Grupo(int n) {
  Peca<48> r;
  if (n == 100) {
    r.Poe("Cem"sv);
    return r;
  }
  if (n > 100) {
    r.Poe(kCentenas[static_cast<std::size_t>(n / 100)]);
    n %= 100;
    if (n != 0) r.Poe(" e "sv);
  }
  if (n > 19) {
    r.Poe(kDezenas[static_cast<std::size_t>(n / 10)]);
    n %= 10;
    if (n != 0) r.Poe(" e "sv);
  }
  if (n > 0) r.Poe(kUnidades[static_cast<std::size_t>(n)]);
  return r;
}

// Every group's words, made once at compile time, so that writing an amount is a handful of
// fixed-size copies.
constexpr auto kGrupos = [] {
  std::array<Peca<48>, 1000> t{};
  for (int n = 0; n < 1000; ++n) t[static_cast<std::size_t>(n)] = Grupo(n);
  return t;
}();

constexpr std::size_t kMaiorGrupo = [] {
  std::size_t m = 0;
  for (const auto& g : kGrupos) m = g.n > m ? g.n : m;
  return m;
}();
// Four groups and the centavos, with at most nine joins and currency words between them.
constexpr std::size_t kMaiorTexto = 5 * kMaiorGrupo + 9 * 16;

class Texto {
 public:
  template <std::size_t N>
  void Poe(const Peca<N>& p) {
    std::memcpy(buf_ + n_, p.t, N);
    n_ += p.n;
  }
  void Grupo(int n) { Poe(kGrupos[static_cast<std::size_t>(n)]); }
  std::string_view Vista() const { return {buf_, n_}; }

 private:
  char buf_[kMaiorTexto + 48];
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
    r.Poe(b == 1 ? kBilhao : kBilhoes);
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
    r.Poe(m == 1 ? kMilhao : kMilhoes);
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
    r.Poe(kMil);
    r.Poe(u == 0 ? kReaisMil : kE);
  }
  if (u != 0) {
    r.Grupo(u);
    r.Poe(b == 0 && m == 0 && t == 0 && u == 1 ? kReal : kReais);
    if (c != 0) r.Poe(kE);
  }
  if (c != 0) {
    r.Grupo(c);
    r.Poe(c == 1 ? kCentavo : kCentavos);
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

namespace {

Moeda ValorDoCheque(const Decimal& d) {
  if (d.negativo) throw FalhaNegativo();  // zero is never negative once read
  const auto m = ParaMoeda(d);
  if (!m || *m > kMaiorExtenso + 49) throw FalhaGrande();
  return *m;
}

}  // namespace

Moeda LeValor(std::string_view texto) {
  return ValorDoCheque(LeNumero(texto));
}

Moeda LeValorExato(std::string_view texto) {
  return ValorDoCheque(LeValorCompleto(texto));
}

}  // namespace quorvelt
