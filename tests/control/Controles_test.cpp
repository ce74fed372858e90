// Control characters in a host's text (C0, DEL, and the C1 range U+0080..U+009F) never reach a
// device stream or the operator: a text that carries them prints, and is shown, exactly as the
// same text without them, on every device of every job.

#include <gtest/gtest.h>

#include <functional>

#include "control/ModPrint.h"
#include "tests/control/Salao.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using fakes::Bancada;

// Line breaks, ESC, DEL, C1 controls (NEL, CSI and the five the code page leaves empty, which
// would go out as the bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D), and a C1 pair split by a C0 byte,
// which must not come together once the C0 byte is gone.
const std::string kControles =
    "\r\n\t\x1b\x7f\xC2\x80\xC2\x85\xC2\x9B\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC2\x9F"
    "\xC2\x01\x85";

// The text as the host gave it: clean, or with the controls in its middle.
using Texto = std::function<std::string(const std::string&)>;

struct Caso {
  const char* nome;
  std::vector<std::pair<std::string, std::string>> chaves;  // "Secao/Chave", value
  std::function<bool(ModPrint&, const Texto&)> chama;
};
void PrintTo(const Caso& c, std::ostream* o) {
  *o << c.nome;
}

struct Visto {
  bool resultado;
  std::vector<std::string> diario;  // every call on every device, and the operator's boxes
  std::vector<std::string> textos;  // what the operator was shown
};

Visto Roda(const Caso& c, const Texto& texto) {
  Bancada b;
  teste::PreparaSalao(b, c.chaves);
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  b.diario.clear();
  const bool r = c.chama(m, texto);
  return {r, b.diario, b.operador.textos};
}

class Controles : public testing::TestWithParam<Caso> {};

TEST_P(Controles, SaemComoOTextoSemEles) {
  const Caso& c = GetParam();
  const Visto limpo = Roda(c, [](const std::string& s) { return s; });
  const Visto sujo = Roda(c, [](const std::string& s) {
    return s.substr(0, 1) + kControles + s.substr(1) + kControles;
  });
  EXPECT_TRUE(limpo.resultado);
  EXPECT_EQ(sujo.resultado, limpo.resultado);
  EXPECT_EQ(sujo.diario, limpo.diario);
  EXPECT_EQ(sujo.textos, limpo.textos);
}

bool Lote(ModPrint& m, const std::string& salao, const std::string& codigo,
          const std::string& prof) {
  bool ok = m.mSubImpCaixinha_inicia();
  ok = m.mSubImpCaixinha_print(salao, codigo, "5", prof) && ok;
  return m.mSubImpCaixinha_finaliza() && ok;
}

const std::vector<std::pair<std::string, std::string>> kSerial{{"Impressora/Caixinha", "0"}};
const std::vector<std::pair<std::string, std::string>> kEpson{{"Impressora/Caixinha", "1"}};
const std::vector<std::pair<std::string, std::string>> kChequeSerial{{"Impressora/Cheque", "0"}};
const std::vector<std::pair<std::string, std::string>> kChequePagina{{"Impressora/Cheque", "1"}};

INSTANTIATE_TEST_SUITE_P(
    PorTrabalho, Controles,
    testing::Values(
        Caso{"CaixinhaSerialSalao", kSerial,
             [](ModPrint& m, const Texto& h) { return Lote(m, h("Bela"), "1", "Ana"); }},
        Caso{"CaixinhaSerialCodigo", kSerial,
             [](ModPrint& m, const Texto& h) { return Lote(m, "Bela", h("12"), "Ana"); }},
        Caso{"CaixinhaSerialProf", kSerial,
             [](ModPrint& m, const Texto& h) { return Lote(m, "Bela", "1", h("Ana")); }},
        Caso{"CaixinhaEpsonSalao", kEpson,
             [](ModPrint& m, const Texto& h) { return Lote(m, h("Bela"), "1", "Ana"); }},
        Caso{"CaixinhaEpsonProf", kEpson,
             [](ModPrint& m, const Texto& h) { return Lote(m, "Bela", "1", h("Ana")); }},
        Caso{"ChequeSerialFavorecido", kChequeSerial,
             [](ModPrint& m, const Texto& h) {
               return m.mSubImprimeCheque("12.5", "20261224", "7", h("Ana"));
             }},
        Caso{"ChequePaginaFavorecido", kChequePagina,
             [](ModPrint& m, const Texto& h) {
               return m.mSubImprimeCheque("12.5", "20261231", "7", h("Ana"));
             }},
        // The check's number goes only into the operator's prompt.
        Caso{"ChequePaginaNumero", kChequePagina,
             [](ModPrint& m, const Texto& h) {
               return m.mSubImprimeCheque("12.5", "20261224", h("77"), "Ana");
             }},
        Caso{"CartaoPplbNome",
             {{"ImpCart/Tipo", "0"}},
             [](ModPrint& m, const Texto& h) { return m.mSubImprimeCarteirinha("12", h("Ana")); }},
        Caso{"CartaoPplbCodigo",
             {{"ImpCart/Tipo", "1"}},
             [](ModPrint& m, const Texto& h) { return m.mSubImprimeCarteirinha(h("12"), "Ana"); }},
        Caso{"CartaoPplaNome",
             {{"ImpCart/Tipo", "2"}},
             [](ModPrint& m, const Texto& h) { return m.mSubImprimeCarteirinha("12", h("Ana")); }},
        Caso{"CartaoPplaCodigo",
             {{"ImpCart/Tipo", "2"}},
             [](ModPrint& m, const Texto& h) { return m.mSubImprimeCarteirinha(h("12"), "Ana"); }},
        // On a page the name is a text like any other (on a raw printer, bytes on the wire).
        Caso{"CartaoLaserNome",
             {{"ImpCart/Tipo", "3"}},
             [](ModPrint& m, const Texto& h) { return m.mSubImprimeCarteirinha("12", h("Ana")); }}),
    [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt
