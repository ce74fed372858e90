// Any member code through the bar code: the element string has the length of its digits, only
// narrow and wide elements, two wide of every five, and gives back the digits it was made from;
// the bars' page positions either all fit 16 bits or the whole drawing is refused.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "barcode/CodificaBarras.h"
#include "barcode/DesenhaBarras.h"
#include "fuzz/Exige.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace {

// The five elements of each digit, wide ones as 1.
constexpr std::array<std::string_view, 10> kDigitos{"00110", "10001", "01001", "11000", "00101",
                                                    "10100", "01100", "00011", "10010", "01010"};

int Digito(std::string_view cinco) {
  for (int d = 0; d < 10; ++d)
    if (kDigitos[static_cast<std::size_t>(d)] == cinco) return d;
  return -1;
}

void ConfereCodigo(const std::string& codigo) {
  using namespace quorvelt;
  const std::string e = CodificaBarras(codigo);
  const std::size_t n = utf8::Comprimento(codigo);
  const std::size_t par = n + n % 2;
  Exige(e.size() == 4 + 5 * par + 3);
  Exige(e.find_first_not_of("01") == std::string::npos);
  Exige(e.compare(0, 4, "0000") == 0 && e.compare(e.size() - 3, 3, "100") == 0);

  // Each pair of digits interleaves its bars (odd places) with its spaces (even places).
  std::string lidos;
  for (std::size_t i = 4; i + 3 < e.size(); i += 10) {
    std::string barras, espacos;
    for (std::size_t k = 0; k < 10; k += 2) {
      barras += e[i + k];
      espacos += e[i + k + 1];
    }
    const int a = Digito(barras), b = Digito(espacos);
    Exige(a >= 0 && b >= 0);
    lidos += static_cast<char>('0' + a);
    lidos += static_cast<char>('0' + b);
  }
  // A character that is no ASCII digit counts as 0; an odd count gets a leading 0.
  std::string esperado = n % 2 ? "0" : "";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string c = utf8::Trecho(codigo, i, 1);
    esperado += c.size() == 1 && c[0] >= '0' && c[0] <= '9' ? c[0] : '0';
  }
  Exige(lidos == esperado);
}

void ConferePosicoes(int x, int y, const std::string& elementos) {
  using namespace quorvelt;
  std::vector<Barra> r;
  try {
    r = PosicoesBarras(x, y, elementos);
  } catch (const Falha& f) {
    Exige(f.numero() == erro::kBarrasLimite);
    return;
  }
  Exige(x >= barras::kMinimo && x <= barras::kMaximo && y >= barras::kMinimo &&
        y + barras::kAltura <= barras::kMaximo);
  Exige(r.size() == (elementos.size() + 1) / 2);
  int antes = x;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Barra& b = r[i];
    Exige(b.y1 == y && b.y2 == y + barras::kAltura);
    Exige(b.x1 >= barras::kMinimo && b.x1 <= barras::kMaximo);
    Exige(b.x2 > b.x1 && b.x2 < barras::kMaximo + 0.5);
    Exige(i == 0 ? b.x1 == x : b.x1 > antes);
    // A narrow bar is 11.34 twips wide, any other element a wide one.
    const double largura = elementos[2 * i] == '0' ? barras::kBarraEstreita : barras::kBarraLarga;
    Exige(b.x2 == b.x1 + largura);
    antes = b.x1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider dados(data, size);
  const bool perto = dados.ConsumeBool();
  // Either anywhere in int, or near the page's 16-bit edges where the limits decide.
  const int x = perto ? dados.ConsumeIntegralInRange(-33000, 33000) : dados.ConsumeIntegral<int>();
  const int y = perto ? dados.ConsumeIntegralInRange(-33000, 33000) : dados.ConsumeIntegral<int>();
  const std::string codigo = dados.ConsumeRemainingBytesAsString();
  ConfereCodigo(codigo);
  ConferePosicoes(x, y, codigo);
  ConferePosicoes(x, y, quorvelt::CodificaBarras(codigo));
  return 0;
}
