// Any host texts for a tip slip (invalid UTF-8 and control characters included): the slip is
// laid out exactly to the printer's width or not at all, an amount that is not wholly a number
// is refused, and no control character of a host text reaches the printer.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/Exige.h"
#include "jobs/LinhasCaixinha.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Numero.h"
#include "text/Utf8.h"

namespace {
bool Termina(const std::string& s, const std::string& fim) {
  return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvelt;
  FuzzedDataProvider dados(data, size);
  const bool epson = dados.ConsumeBool();
  const ModeloCaixinha& modelo = epson ? ModeloEpson() : ModeloSerial();
  // The locale's pieces are the machine's, never the host's: one of the shapes they take.
  static const CarimboCaixinha kCarimbos[] = {{"24/12/2026", "", ".", ","},
                                              {"12/24/26", "", ",", "."},
                                              {"24.12.2026", "", " ", ","},
                                              {"24 dezembro 2026", "", "\xC2\xA0", ","},
                                              {"", "", "", ""}};
  CarimboCaixinha carimbo = kCarimbos[dados.ConsumeIntegralInRange<std::size_t>(0, 4)];
  DataHora agora{2026,
                 12,
                 24,
                 dados.ConsumeIntegral<int>(),
                 dados.ConsumeIntegral<int>(),
                 dados.ConsumeIntegral<int>()};
  carimbo.hora = HoraCaixinha(agora, dados.ConsumeBool() ? ":" : "h");
  Exige(utf8::Comprimento(carimbo.hora) == 8);
  TextosCaixinha t;
  t.vNomeSalao = dados.ConsumeRandomLengthString(200);
  t.vCodDempio = dados.ConsumeRandomLengthString(60);
  t.vValor = dados.ConsumeRandomLengthString(500);
  t.vProf = dados.ConsumeRemainingBytesAsString();

  // An amount that is neither blank nor wholly a number is refused, and only such an amount.
  const bool valorLegivel = SoBrancos(t.vValor) || NumeroCompleto(t.vValor);
  std::optional<std::vector<std::string>> linhas;
  try {
    linhas = LinhasCaixinha(modelo, t, carimbo);
  } catch (const Falha& f) {
    Exige(!valorLegivel && f.numero() == erro::kValorIlegivel);
    return 0;
  }
  Exige(valorLegivel);
  // Each stray byte stands as one replacement character, so the pieces cannot merge.
  const std::string salao = utf8::Valido(utf8::SemControles(t.vNomeSalao));
  const std::string codigo = utf8::Valido(utf8::SemControles(t.vCodDempio));
  const std::string valor =
      "R$ " + FormataValor(ArredondaQuatro(LeNumero(t.vValor)), carimbo.milhar, carimbo.decimal);
  const std::string momento = carimbo.data + "  " + carimbo.hora;
  const std::size_t w = modelo.largura;
  const bool cabe = utf8::Comprimento(salao) + utf8::Comprimento(codigo) <= w &&
                    utf8::Comprimento(momento) + utf8::Comprimento(valor) <= w;
  Exige(linhas.has_value() == cabe);
  if (!linhas) return 0;

  const auto& l = *linhas;
  Exige(l.size() == (epson ? 22u : 17u) && l.size() == modelo.itens.size());
  // Header and date lines: flush left and flush right, exactly the width.
  Exige(utf8::Comprimento(l[0]) == w && l[0].compare(0, salao.size(), salao) == 0 &&
        Termina(l[0], codigo));
  Exige(utf8::Comprimento(l[1]) == w && l[1].compare(0, momento.size(), momento) == 0 &&
        Termina(l[1], valor));
  Exige(l[2] == std::string(w, '-') && l.back().empty());
  Exige(l[5] == utf8::Valido(utf8::SemControles(t.vProf)) + " e sua equipe agradecem o seu ");
  for (const std::string& linha : l) {
    for (unsigned char c : utf8::ParaCp1252(linha)) Exige(c >= 0x20 && c != 0x7F);
  }
  return 0;
}
