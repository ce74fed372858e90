#include "jobs/Caixinha.h"

#include <gtest/gtest.h>

#include "jobs/LinhasCaixinha.h"
#include "platform/Erros.h"
#include "settings/Retrato.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

const std::string kSemImpCheque = "Não existe uma impressora chamado \"ImpCheque\" Configurado";

// A bench with the counter's printer "Padrao" current and the Epson "ImpCheque" installed, and
// the serial slip printer on COM2.
class Caixinha : public testing::Test {
 protected:
  Caixinha() {
    b.impressoras.nomes = {"Padrao", "ImpCheque", "Laser"};
    b.impressoras.atual = 0;
    r.comm = "9600,n,8,1";
    r.serial = 2;
  }

  bool Inicia() { return CaixinhaInicia(b.plataforma, r, e); }
  bool Imprime(const TextosCaixinha& t) {
    return CaixinhaImprime(b.plataforma, r, e, t.vNomeSalao, t.vCodDempio, t.vValor, t.vProf);
  }
  bool Finaliza() { return CaixinhaFinaliza(b.plataforma, r, b.serial, e); }

  // The slip as the job should lay it out with the bench's clock and locale.
  std::vector<std::string> Slip(const ModeloCaixinha& m, const TextosCaixinha& t) {
    return LinhasCaixinha(m, t, Carimbo(b.relogio, b.localidade)).value();
  }
  static std::string ComFins(const std::vector<std::string>& linhas) {
    std::string s;
    for (const auto& l : linhas) s += l + "\r\n";
    return s;
  }
  static std::vector<std::string> Avanco() { return std::vector<std::string>(10, ""); }

  fakes::Bancada b;
  Retrato r;
  EstadoCaixinha e;
};

const TextosCaixinha kAna{"Salão Bela", "123", "12.5", "Ana"};
const TextosCaixinha kBia{"Salão Bela", "124", "1500", "Beatriz"};
const TextosCaixinha kLongo{"Salao de Beleza Estrela do Oriente Ltda", "999", "1", "Caio"};

std::vector<std::string> Junta(std::initializer_list<std::vector<std::string>> partes) {
  std::vector<std::string> r;
  for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST_F(Caixinha, LoteNaEpsonNumDocumentoEVoltaAImpressoraAnterior) {
  r.caixinha = TipoCaixinha::Epson;
  ASSERT_TRUE(Inicia());
  EXPECT_EQ(e.vImpAnterior, "Padrao");
  EXPECT_EQ(b.impressoras.atual, 1u);
  ASSERT_TRUE(Imprime(kAna));
  ASSERT_TRUE(Imprime(kBia));
  EXPECT_TRUE(b.impressoras.documentos.empty());  // the batch is one document, ended at the end
  ASSERT_TRUE(Finaliza());

  ASSERT_EQ(b.impressoras.documentos.size(), 1u);
  const auto& doc = b.impressoras.documentos[0];
  EXPECT_EQ(doc.impressora, "ImpCheque");
  EXPECT_EQ(doc.linhas, Junta({Slip(ModeloEpson(), kAna), Slip(ModeloEpson(), kBia), Avanco()}));
  EXPECT_EQ(b.impressoras.atual, 0u);
  // The font is chosen on the Epson, before anything is printed, and its size is left alone.
  const std::vector<std::string> inicio(b.impressoras.chamadas.begin(),
                                        b.impressoras.chamadas.begin() + 4);
  EXPECT_EQ(inicio, (std::vector<std::string>{"DeviceName", "Printers", "Printer ImpCheque",
                                              "FontName 13.3 cpi"}));
  const std::vector<std::string> fim(b.impressoras.chamadas.end() - 3,
                                     b.impressoras.chamadas.end());
  EXPECT_EQ(fim, (std::vector<std::string>{"EndDoc", "Printers", "Printer Padrao"}));
  for (const auto& c : b.impressoras.chamadas) EXPECT_EQ(c.rfind("FontSize", 0), std::string::npos);
}

TEST_F(Caixinha, LoteSerialByteAByteNumEnvio) {
  r.caixinha = TipoCaixinha::Serial;
  e.vTextoCaixinha = "resto de um lote anterior";
  ASSERT_TRUE(Inicia());
  EXPECT_EQ(e.vTextoCaixinha, "");
  ASSERT_TRUE(Imprime(kAna));
  ASSERT_TRUE(Imprime(kBia));
  EXPECT_TRUE(b.serial.chamadas.empty());  // nothing leaves before the end
  ASSERT_TRUE(Finaliza());

  const std::string lote =
      ComFins(Slip(ModeloSerial(), kAna)) + ComFins(Slip(ModeloSerial(), kBia)) + ComFins(Avanco());
  EXPECT_EQ(b.serial.recebido, lote);
  EXPECT_EQ(std::count(lote.begin(), lote.end(), '\n'), 17 * 2 + 10);
  EXPECT_EQ(b.serial.settings, "9600,n,8,1");
  EXPECT_EQ(b.serial.commPort, 2);
  EXPECT_FALSE(b.serial.aberta);
  // One send: the buffer size is read once, and the port opens and closes once around it.
  const auto& ch = b.serial.chamadas;
  EXPECT_EQ(std::count(ch.begin(), ch.end(), "serial OutBufferSize"), 1);
  EXPECT_EQ(ch.front(), "serial Settings 9600,n,8,1");
  EXPECT_EQ(ch[1], "serial CommPort 2");
  EXPECT_EQ(ch[2], "serial PortOpen true");
  EXPECT_EQ(ch.back(), "serial PortOpen false");

  // The text stays: a second end sends it again with ten more empty lines.
  EXPECT_EQ(e.vTextoCaixinha, lote);
  b.serial.recebido.clear();
  ASSERT_TRUE(Finaliza());
  EXPECT_EQ(b.serial.recebido, lote + ComFins(Avanco()));
}

TEST_F(Caixinha, SlipQueNaoCabeNaoDeixaNada) {
  for (const TipoCaixinha aparelho : {TipoCaixinha::Serial, TipoCaixinha::Epson}) {
    SCOPED_TRACE(static_cast<int>(aparelho));
    b.impressoras.documentos.clear();
    b.serial.recebido.clear();
    r.caixinha = aparelho;
    ASSERT_TRUE(Inicia());
    EXPECT_TRUE(Imprime(kAna));
    EXPECT_FALSE(Imprime(kLongo));
    EXPECT_FALSE(Imprime({"Salao Bela", "1", "123456789012.5", "Caio"}));
    EXPECT_TRUE(Imprime(kBia));
    ASSERT_TRUE(Finaliza());
    const ModeloCaixinha& m = aparelho == TipoCaixinha::Epson ? ModeloEpson() : ModeloSerial();
    const auto esperado = Junta({Slip(m, kAna), Slip(m, kBia), Avanco()});
    if (aparelho == TipoCaixinha::Epson) {
      ASSERT_EQ(b.impressoras.documentos.size(), 1u);
      EXPECT_EQ(b.impressoras.documentos[0].linhas, esperado);
    } else {
      EXPECT_EQ(b.serial.recebido, ComFins(esperado));
    }
  }
}

// An amount that is not wholly a number leaves its slip out of the batch, on either printer,
// with the reason quoting it and no box for the operator; a blank amount is a slip of 0,00.
TEST_F(Caixinha, ValorQueNaoEhNumeroDeixaOSlipDeFora) {
  const char* const recusados[] = {"12,50", "1.234,56", "1e3", "0x10", "abc", "R$ 5", "5\r"};
  const char* const brancos[] = {"", "   ", "\t\n"};
  for (const TipoCaixinha aparelho : {TipoCaixinha::Serial, TipoCaixinha::Epson}) {
    SCOPED_TRACE(static_cast<int>(aparelho));
    b.impressoras.documentos.clear();
    b.serial.recebido.clear();
    r.caixinha = aparelho;
    ASSERT_TRUE(Inicia());
    for (const char* valor : recusados) {
      erro::Limpa();
      EXPECT_FALSE(Imprime({"Salão Bela", "9", valor, "Ana"})) << valor;
      EXPECT_EQ(erro::Ultimo().numero, erro::kValorIlegivel) << valor;
      EXPECT_NE(erro::Ultimo().texto.find("separador decimal é o ponto"), std::string::npos);
    }
    std::vector<std::vector<std::string>> slips;
    for (const char* valor : brancos) {
      EXPECT_TRUE(Imprime({"Salão Bela", "9", valor, "Ana"})) << valor;
      slips.push_back(Slip(aparelho == TipoCaixinha::Epson ? ModeloEpson() : ModeloSerial(),
                           {"Salão Bela", "9", "0", "Ana"}));
    }
    ASSERT_TRUE(Finaliza());
    const auto esperado = Junta({slips[0], slips[1], slips[2], Avanco()});
    EXPECT_NE(esperado[1].find("R$ 0,00"), std::string::npos) << esperado[1];
    if (aparelho == TipoCaixinha::Epson) {
      ASSERT_EQ(b.impressoras.documentos.size(), 1u);
      EXPECT_EQ(b.impressoras.documentos[0].linhas, esperado);
    } else {
      EXPECT_EQ(b.serial.recebido, ComFins(esperado));
    }
  }
  EXPECT_TRUE(b.operador.textos.empty());
}

// Every slip refused: the end sends nothing, not even the feed, and says why.
TEST_F(Caixinha, LoteSemNenhumSlipNaoEnviaNada) {
  for (const TipoCaixinha aparelho : {TipoCaixinha::Serial, TipoCaixinha::Epson}) {
    SCOPED_TRACE(static_cast<int>(aparelho));
    r.caixinha = aparelho;
    b.impressoras.atual = 0;
    b.impressoras.documentos.clear();
    b.serial.recebido.clear();
    ASSERT_TRUE(Inicia());
    EXPECT_FALSE(Imprime({"Salão Bela", "001", "12,50", "Ana"}));
    EXPECT_FALSE(Imprime(kLongo));
    erro::Limpa();
    EXPECT_FALSE(Finaliza());
    EXPECT_EQ(erro::Ultimo().numero, erro::kLoteVazio);
    EXPECT_TRUE(b.impressoras.documentos.empty());
    EXPECT_FALSE(b.impressoras.temAberto);
    EXPECT_EQ(b.impressoras.atual, 0u) << "the counter's printer is current again";
    EXPECT_EQ(b.serial.recebido, "");
    EXPECT_FALSE(b.serial.aberta);
    // The next batch starts afresh and prints.
    ASSERT_TRUE(Inicia());
    ASSERT_TRUE(Imprime(kAna));
    EXPECT_TRUE(Finaliza());
    if (aparelho == TipoCaixinha::Epson) {
      EXPECT_EQ(b.impressoras.documentos.size(), 1u);
    } else {
      EXPECT_EQ(b.serial.recebido, ComFins(Junta({Slip(ModeloSerial(), kAna), Avanco()})));
    }
  }
}

TEST_F(Caixinha, SemImpChequeAvisaUmaVezEMantemAImpressora) {
  r.caixinha = TipoCaixinha::Epson;
  b.impressoras.nomes = {"Padrao", "impcheque", "ImpCheque2", "Laser"};
  b.impressoras.atual = 3;
  EXPECT_FALSE(Inicia());
  EXPECT_EQ(b.operador.textos, std::vector<std::string>{kSemImpCheque});
  EXPECT_EQ(b.impressoras.atual, 3u);
  EXPECT_EQ(e.vImpAnterior, "Laser");
  EXPECT_EQ(b.impressoras.chamadas, (std::vector<std::string>{"DeviceName", "Printers"}));
}

TEST_F(Caixinha, PrimeiraImpChequeDaListaEEscolhida) {
  r.caixinha = TipoCaixinha::Epson;
  b.impressoras.nomes = {"Padrao", "ImpCheque", "ImpCheque"};
  ASSERT_TRUE(Inicia());
  EXPECT_EQ(b.impressoras.atual, 1u);
  EXPECT_TRUE(b.operador.textos.empty());
}

TEST_F(Caixinha, FimSemInicioImprimeOAvancoENaoRestauraNada) {
  r.caixinha = TipoCaixinha::Epson;
  b.impressoras.atual = 2;
  ASSERT_TRUE(Finaliza());
  ASSERT_EQ(b.impressoras.documentos.size(), 1u);
  EXPECT_EQ(b.impressoras.documentos[0].impressora, "Laser");
  EXPECT_EQ(b.impressoras.documentos[0].linhas, Avanco());
  EXPECT_EQ(b.impressoras.atual, 2u);
  for (const auto& c : b.impressoras.chamadas) EXPECT_EQ(c.rfind("Printer ", 0), std::string::npos);
}

TEST_F(Caixinha, OutroAparelhoNaoImprimeNada) {
  for (const std::int16_t aparelho : {2, -1, 7}) {
    r.caixinha = static_cast<TipoCaixinha>(aparelho);
    e.vTextoCaixinha = "guardado";
    EXPECT_FALSE(Inicia());
    EXPECT_TRUE(Imprime(kAna));
    EXPECT_TRUE(Finaliza());
    EXPECT_EQ(e.vTextoCaixinha, "guardado");
  }
  EXPECT_TRUE(b.diario.empty());
  EXPECT_TRUE(b.operador.textos.empty());
}

// A failing end on the Epson leaves no document open and the counter's printer current again.
struct FalhaEpson {
  const char* nome;
  const char* chamada;  // the printer call that fails
  int vez;
  std::size_t documentos;  // ended documents afterwards
  int descartados;
};
void PrintTo(const FalhaEpson& c, std::ostream* o) {
  *o << c.nome;
}

class FimEpsonFalha : public Caixinha, public testing::WithParamInterface<FalhaEpson> {};

TEST_P(FimEpsonFalha, SemDocumentoAbertoEComAAnterior) {
  const FalhaEpson& c = GetParam();
  r.caixinha = TipoCaixinha::Epson;
  ASSERT_TRUE(Inicia());
  ASSERT_TRUE(Imprime(kAna));
  b.impressoras.falharEm = c.chamada;
  b.impressoras.falharNaVez = c.vez;
  EXPECT_FALSE(Finaliza());
  EXPECT_FALSE(b.impressoras.temAberto);
  EXPECT_EQ(b.impressoras.documentos.size(), c.documentos);
  EXPECT_EQ(b.impressoras.descartados, c.descartados);
  EXPECT_EQ(b.impressoras.atual, 0u);
}

INSTANTIATE_TEST_SUITE_P(Caixinha, FimEpsonFalha,
                         testing::Values(FalhaEpson{"NoAvanco", "Print", 4, 0, 1},
                                         FalhaEpson{"AoEncerrar", "EndDoc", 1, 0, 1},
                                         FalhaEpson{"AoRestaurar", "Printer Padrao", 1, 1, 0},
                                         FalhaEpson{"AoListar", "Printers", 1, 1, 0}),
                         [](const testing::TestParamInfo<FalhaEpson>& i) {
                           return std::string(i.param.nome);
                         });

TEST_F(Caixinha, AnteriorDesinstaladaFicaAImpCheque) {
  r.caixinha = TipoCaixinha::Epson;
  ASSERT_TRUE(Inicia());
  b.impressoras.nomes = {"ImpCheque", "Laser"};
  b.impressoras.atual = 0;
  EXPECT_TRUE(Finaliza());
  EXPECT_EQ(b.impressoras.atual, 0u);
  EXPECT_EQ(b.impressoras.documentos.size(), 1u);
}

TEST_F(Caixinha, InicioQueFalhaNaFonteVoltaAAnterior) {
  r.caixinha = TipoCaixinha::Epson;
  b.impressoras.falharEm = "FontName";
  EXPECT_FALSE(Inicia());
  EXPECT_EQ(b.impressoras.atual, 0u);
  EXPECT_TRUE(b.operador.textos.empty());
}

// A serial end that could not send everything says so, closes what it opened and keeps the text.
struct FalhaSerial {
  const char* nome;
  std::int16_t porta;
  const char* chamada;  // the serial call that fails ("" for none)
  bool abriu;           // whether the port was opened (and so must be closed)
  std::size_t avisos;   // messages shown to the operator
};
void PrintTo(const FalhaSerial& c, std::ostream* o) {
  *o << c.nome;
}

class FimSerialFalha : public Caixinha, public testing::WithParamInterface<FalhaSerial> {};

TEST_P(FimSerialFalha, FalsoPortaFechadaTextoGuardado) {
  const FalhaSerial& c = GetParam();
  r.caixinha = TipoCaixinha::Serial;
  r.serial = c.porta;
  ASSERT_TRUE(Inicia());
  ASSERT_TRUE(Imprime(kAna));
  const std::string coletado = e.vTextoCaixinha + ComFins(Avanco());
  b.serial.falharEm = c.chamada;
  EXPECT_FALSE(Finaliza());
  EXPECT_FALSE(b.serial.aberta);
  EXPECT_EQ(e.vTextoCaixinha, coletado);
  const auto& ch = b.serial.chamadas;
  EXPECT_EQ(std::count(ch.begin(), ch.end(), "serial PortOpen false"), c.abriu ? 1 : 0);
  EXPECT_EQ(b.operador.textos.size(), c.avisos);
}

INSTANTIATE_TEST_SUITE_P(
    Caixinha, FimSerialFalha,
    testing::Values(FalhaSerial{"SemPortaEscolhida", -1, "", false, 0},
                    FalhaSerial{"PortaNuncaDefinida", 0, "", false, 0},
                    FalhaSerial{"PortaInexistente", 5, "", false, 0},
                    FalhaSerial{"ConfiguracaoRecusada", 2, "serial Settings", false, 0},
                    FalhaSerial{"EntregaFalha", 2, "serial Output", true, 1},
                    FalhaSerial{"ContagemFalha", 2, "serial OutBufferCount", true, 0},
                    FalhaSerial{"TamanhoFalha", 2, "serial OutBufferSize", true, 0}),
    [](const testing::TestParamInfo<FalhaSerial>& i) { return std::string(i.param.nome); });

TEST_F(Caixinha, SegundoFimReenviaOQueNaoSaiu) {
  r.caixinha = TipoCaixinha::Serial;
  ASSERT_TRUE(Inicia());
  ASSERT_TRUE(Imprime(kAna));
  b.serial.falharEm = "serial Output";
  ASSERT_FALSE(Finaliza());
  b.serial.falharEm.clear();
  b.serial.recebido.clear();
  ASSERT_TRUE(Finaliza());
  EXPECT_EQ(b.serial.recebido, ComFins(Junta({Slip(ModeloSerial(), kAna), Avanco(), Avanco()})));
}

TEST_F(Caixinha, AparelhoMudaNoMeioDoLote) {
  r.caixinha = TipoCaixinha::Serial;
  ASSERT_TRUE(Inicia());
  ASSERT_TRUE(Imprime(kAna));
  r.caixinha = TipoCaixinha::Epson;
  ASSERT_TRUE(Imprime(kBia));
  ASSERT_TRUE(Finaliza());
  ASSERT_EQ(b.impressoras.documentos.size(), 1u);
  EXPECT_EQ(b.impressoras.documentos[0].linhas, Junta({Slip(ModeloEpson(), kBia), Avanco()}));
  EXPECT_EQ(e.vTextoCaixinha, ComFins(Slip(ModeloSerial(), kAna)));
  EXPECT_TRUE(b.serial.chamadas.empty());
}

}  // namespace
}  // namespace quorvelt
