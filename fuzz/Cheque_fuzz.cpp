// Any host texts for a check: the amount in words, its two lines, the figures, the serial
// stream and the good-for date either come out well formed or fail as a Falha.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/Exige.h"
#include "jobs/Cheque.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "text/Extenso.h"
#include "text/QuebraLinha.h"
#include "text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvelt;
  const std::string_view tudo(reinterpret_cast<const char*>(data), size);
  // "valor|data|texto livre"
  const auto a = tudo.find('|');
  const std::string_view valor = tudo.substr(0, a);
  const std::string_view resto = a == std::string_view::npos ? "" : tudo.substr(a + 1);
  const auto b = resto.find('|');
  const std::string_view data8 = resto.substr(0, b);
  const std::string_view livre = b == std::string_view::npos ? "" : resto.substr(b + 1);

  try {
    const Moeda m = LeValor(valor);
    const std::string e = Extenso(m);
    for (char c : e)
      Exige((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == ',');
    for (int largura : {kLarguraSerial, kLarguraPagina}) {
      const auto l = Linhas(e, largura);
      Exige(utf8::Comprimento(l.l2) == 73);
      Exige(utf8::Comprimento(l.l1) <= static_cast<std::size_t>(largura) + 1);
    }
    const auto fluxo =
        FluxoSerial(m, livre, DataHora{2026, 12, 24, 9, 5, 7}, TabelaMeses(), Separadores{});
    Exige(fluxo.size() == 18 && utf8::Comprimento(fluxo[5]) == 86 && fluxo[5].back() == ')');
    for (char c : fluxo[14])
      Exige((static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) || c == '\n');
  } catch (const Falha&) {
  }
  try {
    const std::string d = DataBomPara(data8, "/");
    Exige(d.size() == 8 && d[2] == '/' && d[5] == '/');
  } catch (const Falha&) {
  }
  const std::string q = QuebraLinha(livre, static_cast<int>(size % 97));
  Exige(utf8::Comprimento(q) <= size % 97 + 1 || q == livre);
  return 0;
}
