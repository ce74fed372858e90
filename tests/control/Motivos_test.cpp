// Why a call printed nothing, as the host reads it after the call: every False carries its
// failure's number and text, also where the operator is shown nothing, and a True that printed
// nothing says why; a call that printed leaves no reason behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/control/Salao.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using fakes::Bancada;
using ::testing::HasSubstr;

struct Caso {
  const char* nome;
  std::vector<std::pair<std::string, std::string>> chaves;  // "Secao/Chave", value
  std::function<void(Bancada&)> prepara;                    // failures to come
  std::function<bool(ModPrint&)> chama;                     // the reason is the last call's
  bool resultado;
  int numero;         // 0: no reason
  std::string texto;  // part of the reason's text
  bool avisado;       // whether the operator was shown a box
};
void PrintTo(const Caso& c, std::ostream* o) {
  *o << c.nome;
}

void Falha(fakes::Registro& r, const std::string& chamada, int numero = 482) {
  r.falharEm = chamada;
  r.numeroFalha = numero;
}

bool Lote(ModPrint& m, const std::string& salao = "Bela") {
  bool ok = m.mSubImpCaixinha_inicia();
  ok = m.mSubImpCaixinha_print(salao, "1", "5", "Ana") && ok;
  return m.mSubImpCaixinha_finaliza() && ok;
}
bool Imprime(ModPrint& m, const std::string& salao) {
  m.mSubImpCaixinha_inicia();
  return m.mSubImpCaixinha_print(salao, "1", "5", "Ana");
}
bool Cheque(ModPrint& m) {
  return m.mSubImprimeCheque("12.5", "20261224", "7", "Ana");
}
bool Cartao(ModPrint& m) {
  return m.mSubImprimeCarteirinha("12", "Ana");
}
const auto kNada = [](Bancada&) {};
const std::string kSemAparelho = erro::Mensagem(erro::kSemAparelho);
const std::string kLonga(40, 'S');

class Motivos : public testing::TestWithParam<Caso> {};

TEST_P(Motivos, DaUltimaChamada) {
  const Caso& c = GetParam();
  Bancada b;
  teste::PreparaSalao(b, c.chaves);
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  c.prepara(b);
  EXPECT_EQ(c.chama(m), c.resultado);
  const Erro e = UltimoErro();
  EXPECT_EQ(e.numero, c.numero) << e.texto;
  if (c.numero == 0) {
    EXPECT_EQ(e.texto, "");
  } else {
    EXPECT_THAT(e.texto, HasSubstr(c.texto));
  }
  EXPECT_EQ(!b.operador.textos.empty(), c.avisado);
}

INSTANTIATE_TEST_SUITE_P(
    PorTrabalho, Motivos,
    testing::Values(
        // Cards show the operator nothing: the reason is all the host learns.
        Caso{"CartaoImpresso", {{"ImpCart/Tipo", "0"}}, kNada, Cartao, true, 0, "", false},
        Caso{"CartaoSemAparelho",
             {{"ImpCart/Tipo", "4"}},
             kNada,
             Cartao,
             true,
             erro::kSemAparelho,
             kSemAparelho + " (ImpCart/Tipo = 4)",
             false},
        Caso{"CartaoImpressoraFalha",
             {{"ImpCart/Tipo", "1"}},
             [](Bancada& b) { Falha(b.impressoras, "EndDoc"); },
             Cartao,
             false,
             482,
             "falha simulada em EndDoc",
             false},
        Caso{"CartaoLpt1Falha",
             {{"ImpCart/Tipo", "2"}},
             [](Bancada& b) { Falha(b.paralela, "paralela Open", erro::kParalela); },
             Cartao,
             false,
             erro::kParalela,
             "falha simulada em paralela Open",
             false},
        Caso{"CartaoPaginaFalha",
             {{"ImpCart/Tipo", "3"}},
             [](Bancada& b) { Falha(b.impressoras, "Line", erro::kImpressoraNaoDesenha); },
             Cartao,
             false,
             erro::kImpressoraNaoDesenha,
             "falha simulada em Line",
             false},
        Caso{"CartaoCursorFalha",
             {{"ImpCart/Tipo", "0"}},
             [](Bancada& b) { Falha(b.cursor, "MousePointer ocupado", erro::kInterno); },
             Cartao,
             false,
             erro::kInterno,
             "falha simulada em MousePointer ocupado",
             false},

        // Checks: the box names the failure; True with nothing printed says why.
        Caso{"ChequeImpresso", {{"Impressora/Cheque", "1"}}, kNada, Cheque, true, 0, "", true},
        Caso{"ChequeSemAparelho",
             {{"Impressora/Cheque", "2"}},
             kNada,
             Cheque,
             true,
             erro::kSemAparelho,
             kSemAparelho + " (Impressora/Cheque = 2)",
             false},
        Caso{"ChequeSemImpChq",
             {{"Impressora/Cheque", "1"}},
             [](Bancada& b) { b.impressoras.nomes = {"Etiquetas"}; },
             Cheque,
             true,
             erro::kSemImpressora,
             "Nao existe uma impressora com o nome \"ImpChq\" Configurado",
             true},
        Caso{"ChequeSerialFalha",
             {{"Impressora/Cheque", "0"}},
             [](Bancada& b) { Falha(b.serial, "serial Output", erro::kFalhaEscrita); },
             Cheque,
             false,
             erro::kFalhaEscrita,
             "falha simulada em serial Output",
             true},
        // A new install has no port: the failure says where to choose it.
        Caso{"ChequeSemPortaEscolhida",
             {{"Impressora/Cheque", "0"}, {"Salao/Serial", "0"}},
             kNada,
             Cheque,
             false,
             erro::kPortaInvalida,
             "Número de porta inválido: nenhuma porta serial escolhida; escolha a porta em "
             "\"Configuração\"",
             true},
        Caso{"ChequeValorNegativo",
             {{"Impressora/Cheque", "1"}},
             kNada,
             [](ModPrint& m) { return m.mSubImprimeCheque("-1", "20261224", "7", "Ana"); },
             false,
             erro::kValorNegativo,
             erro::Mensagem(erro::kValorNegativo),
             true},
        Caso{"ChequeDataInvalida",
             {{"Impressora/Cheque", "1"}},
             kNada,
             [](ModPrint& m) { return m.mSubImprimeCheque("1", "2026\x01x", "7", "Ana"); },
             false,
             erro::kDataInvalida,
             "Data inválida: \"2026x\"",
             true},

        // Tip slips: the batch's begin, each slip and the end, each with its own reason.
        Caso{"LoteSerialImpresso",
             {{"Impressora/Caixinha", "0"}},
             kNada,
             [](ModPrint& m) { return Lote(m); },
             true,
             0,
             "",
             false},
        Caso{"InicioSemAparelho",
             {{"Impressora/Caixinha", "2"}},
             kNada,
             [](ModPrint& m) { return m.mSubImpCaixinha_inicia(); },
             false,
             erro::kSemAparelho,
             kSemAparelho + " (Impressora/Caixinha = 2)",
             false},
        Caso{"InicioSemImpCheque",
             {{"Impressora/Caixinha", "1"}},
             [](Bancada& b) { b.impressoras.nomes = {"Etiquetas"}; },
             [](ModPrint& m) { return m.mSubImpCaixinha_inicia(); },
             false,
             erro::kSemImpressora,
             "Não existe uma impressora chamado \"ImpCheque\" Configurado",
             true},
        Caso{"CaixinhaLargaDemais",
             {{"Impressora/Caixinha", "0"}},
             kNada,
             [](ModPrint& m) { return Imprime(m, kLonga); },
             false,
             erro::kForaDaLargura,
             erro::Mensagem(erro::kForaDaLargura) + " (40 caracteres)",
             false},
        Caso{"CaixinhaEpsonLargaDemais",
             {{"Impressora/Caixinha", "1"}},
             kNada,
             [](ModPrint& m) { return Imprime(m, kLonga); },
             false,
             erro::kForaDaLargura,
             erro::Mensagem(erro::kForaDaLargura) + " (36 caracteres)",
             false},
        Caso{"CaixinhaSemAparelho",
             {{"Impressora/Caixinha", "7"}},
             kNada,
             [](ModPrint& m) { return Imprime(m, "Bela"); },
             true,
             erro::kSemAparelho,
             kSemAparelho + " (Impressora/Caixinha = 7)",
             false},
        Caso{"FimSemAparelho",
             {{"Impressora/Caixinha", "7"}},
             kNada,
             [](ModPrint& m) { return m.mSubImpCaixinha_finaliza(); },
             true,
             erro::kSemAparelho,
             kSemAparelho + " (Impressora/Caixinha = 7)",
             false},
        Caso{"FimEpsonFalha",
             {{"Impressora/Caixinha", "1"}},
             [](Bancada& b) { Falha(b.impressoras, "EndDoc"); },
             [](ModPrint& m) { return Lote(m); },
             false,
             482,
             "falha simulada em EndDoc",
             false},
        Caso{"FimSerialEnvioFalha",
             {{"Impressora/Caixinha", "0"}},
             [](Bancada& b) { Falha(b.serial, "serial Output", erro::kFalhaEscrita); },
             [](ModPrint& m) { return Lote(m); },
             false,
             erro::kFalhaEscrita,
             "falha simulada em serial Output",
             true},
        Caso{"FimSerialPortaFalha",
             {{"Impressora/Caixinha", "0"}},
             [](Bancada& b) { Falha(b.serial, "serial PortOpen true", erro::kPortaInexistente); },
             [](ModPrint& m) { return Lote(m); },
             false,
             erro::kPortaInexistente,
             "falha simulada em serial PortOpen true",
             false}),
    [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

TEST(Motivos, CadaChamadaComecaSemMotivo) {
  Bancada b;
  teste::PreparaSalao(b, {{"ImpCart/Tipo", "4"}});
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  ASSERT_TRUE(m.mSubImprimeCarteirinha("12", "Ana"));
  ASSERT_EQ(UltimoErro().numero, erro::kSemAparelho);
  for (const auto& chama : std::vector<std::function<bool()>>{
           [&] { return m.mActive(); }, [&] { return m.mSubImpCaixinha(); },
           [&] { return m.mSubImprimeCheque("1", "20261224", "7", "Ana"); }}) {
    erro::Anota(erro::kInterno, "de antes");
    chama();
    EXPECT_EQ(UltimoErro().numero, 0) << UltimoErro().texto;
    EXPECT_EQ(UltimoErro().texto, "");
  }
}

// The host reads the reason as one line it can show: no control character and no line break of
// a host's text or a device's name survives in it, and its bytes are valid UTF-8.
TEST(Motivos, TextoNumaLinhaLimpa) {
  erro::Anota(7, "a\nb\tc\x1b[2J\xC2\x85\xFF");
  EXPECT_EQ(UltimoErro().texto, "a b c[2J\xEF\xBF\xBD");
  EXPECT_EQ(UltimoErro().numero, 7);
}

// A start-up that nobody can answer stops, and the host learns why and what it can do.
TEST(Motivos, InicioSemOperador) {
  Bancada b;
  b.operador.podePerguntar = false;
  EXPECT_THROW(ModPrintInterno::Cria(b.plataforma), OperadorAusente);
  EXPECT_EQ(UltimoErro().numero, erro::kSemOperador);
  EXPECT_THAT(UltimoErro().texto, HasSubstr("Emite impressão de caixinha ?"));
  EXPECT_THAT(UltimoErro().texto, HasSubstr("ModPrint_DefineOperador"));
}

}  // namespace
}  // namespace quorvelt
