// The printer service's rules over recording printers and pages: which printer is current,
// what each EndDoc delivers and where, what is discarded.

#include "devices/Impressoras.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Falha.h"
#include "tests/fakes/Destinos.h"

namespace quorvelt {
namespace {

using Entregue = std::pair<std::string, std::string>;

class Servico : public ::testing::Test {
 protected:
  Servico() {
    destinos.instaladas = {{{"Laser", false}, {"ImpChq", false}, {"Etiqueta", true}}, "Laser"};
    servico = NovasImpressoras(
        [this] {
          ++origens;
          return fakes::Emprestado(destinos);
        },
        [this](Papel p) {
          papeis.push_back(p);
          return std::make_unique<fakes::FakePagina>();
        });
  }
  std::vector<Entregue> Entregues() const {
    std::vector<Entregue> r;
    for (const auto& e : destinos.entregues) r.emplace_back(e.impressora, e.bytes);
    return r;
  }
  void Seleciona(const std::string& nome) { ASSERT_TRUE(SelecionaImpressora(*servico, nome)); }

  fakes::FakeDestinos destinos;
  int origens = 0;
  std::vector<Papel> papeis;
  std::unique_ptr<ServicoImpressao> servico;
};

TEST_F(Servico, NadaEhPerguntadoAntesDaPrimeiraChamadaEAPadraoComecaAtual) {
  EXPECT_EQ(origens, 0);
  EXPECT_EQ(servico->DeviceName(), "Laser");
  EXPECT_EQ(servico->Printers(), (std::vector<std::string>{"Laser", "ImpChq", "Etiqueta"}));
  EXPECT_EQ(origens, 1);
  EXPECT_TRUE(papeis.empty());  // no page before something is drawn or measured
}

TEST_F(Servico, CadaEndDocEntregaOQueFoiImpressoNaImpressoraAtual) {
  servico->Print("a");
  servico->Print("b");
  servico->EndDoc();
  servico->EndDoc();  // nothing printed since: nothing delivered
  servico->Print("descartado");
  servico->KillDoc();
  servico->EndDoc();
  Seleciona("ImpChq");
  servico->Print("c");
  servico->EndDoc();
  EXPECT_EQ(Entregues(),
            (std::vector<Entregue>{{"Laser", "Print a\nPrint b\n"}, {"ImpChq", "Print c\n"}}));
  EXPECT_EQ(destinos.papeisPedidos, (std::vector<std::string>{"Laser", "ImpChq"}));
}

// Each printer keeps its own open document across switches: it continues when that printer is
// current again, and only its own EndDoc or KillDoc ends it.
TEST_F(Servico, TrocarDeImpressoraNaoEncerraNemDescartaODocumentoAberto) {
  Seleciona("Etiqueta");
  servico->FontName("13.3 cpi");
  servico->Print("slip 1");
  Seleciona("ImpChq");
  servico->Print("cheque");
  servico->EndDoc();
  Seleciona("Laser");
  servico->Print("meia carteirinha");
  Seleciona("Etiqueta");
  servico->Print("slip 2");
  Seleciona("Laser");
  servico->KillDoc();
  servico->EndDoc();
  Seleciona("Etiqueta");
  servico->EndDoc();
  EXPECT_EQ(Entregues(), (std::vector<Entregue>{{"ImpChq", "Print cheque\n"},
                                                {"Etiqueta", "slip 1\r\nslip 2\r\n"}}));
}

TEST_F(Servico, ImpressoraBrutaRecebeAsLinhasEmCp1252SemPaginaNemPapel) {
  Seleciona("Etiqueta");
  servico->ScaleMode(6);
  servico->FontName("13.3 cpi");
  servico->CurrentX(5);
  servico->Print("Salão €");
  EXPECT_EQ(servico->CurrentX(), 0.0);
  servico->Print("");
  try {
    servico->Line(1, 1, 5, 5, 0);
    ADD_FAILURE() << "uma impressora bruta não desenha";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), 483);
  }
  servico->EndDoc();
  EXPECT_EQ(Entregues(), (std::vector<Entregue>{{"Etiqueta", "Sal\xe3o \x80\r\n\r\n"}}));
  // Nothing was measured: no page was made and no paper asked for.
  EXPECT_TRUE(papeis.empty());
  EXPECT_TRUE(destinos.papeisPedidos.empty());
}

// A page that measures every character as wide as its font size, and writes down the unit and
// font it was given: what a raw printer measures on.
class PaginaDeMedida : public fakes::FakePagina {
 public:
  explicit PaginaDeMedida(std::vector<std::string>& anotados) : anotados_(anotados) {}
  void ScaleMode(int modo) override { anotados_.push_back("ScaleMode " + std::to_string(modo)); }
  void FontName(const std::string& nome) override { anotados_.push_back("FontName " + nome); }
  void FontSize(double pontos) override {
    tamanho_ = pontos;
    anotados_.push_back("FontSize " + std::to_string(static_cast<int>(pontos)));
  }
  double TextWidth(const std::string& texto) override {
    return static_cast<double>(texto.size()) * tamanho_;
  }

 private:
  std::vector<std::string>& anotados_;
  double tamanho_ = 0.0;
};

// A raw printer keeps units, font and position itself, in the page's own units: its paper is
// asked for only when its width is read, and a page is made only to measure a text, given the
// unit and font set at that moment.
TEST(ServicoBruto, SoLerALarguraPedeOPapelESoMedirTextoFazPagina) {
  struct Caso {
    const char* nome;
    std::function<double(ServicoImpressao&)> le;
    double esperado;
    bool papel;                         // the printer's paper was asked for
    std::vector<std::string> naPagina;  // what the page was given, empty when none was made
  };
  const std::vector<Caso> casos{
      {"posição",
       [](ServicoImpressao& s) {
         s.ScaleMode(6);
         s.CurrentX(12.5);
         return s.CurrentX();
       },
       12.5,
       false,
       {}},
      {"posição lida noutra unidade",
       [](ServicoImpressao& s) {
         s.ScaleMode(6);
         s.CurrentY(25.4);
         s.ScaleMode(1);
         return s.CurrentY();
       },
       1440.0,
       false,
       {}},
      {"largura em milímetros",
       [](ServicoImpressao& s) {
         s.ScaleMode(6);
         return s.ScaleWidth();
       },
       80.0,
       true,
       {}},
      {"largura em twips, a unidade de partida",
       [](ServicoImpressao& s) { return s.ScaleWidth(); },
       80.0 / 25.4 * 1440.0,
       true,
       {}},
      {"texto vazio",
       [](ServicoImpressao& s) {
         s.FontName("Arial");
         return s.TextWidth("");
       },
       0.0,
       false,
       {}},
      {"texto",
       [](ServicoImpressao& s) {
         s.FontName("Arial");
         s.FontSize(11);
         s.ScaleMode(6);
         return s.TextWidth("abc");
       },
       33.0,
       true,
       {"ScaleMode 6", "FontName Arial", "FontSize 11"}},
      {"texto, depois outro tamanho",
       [](ServicoImpressao& s) {
         s.FontName("Arial");
         s.TextWidth("abc");
         s.FontSize(9);
         return s.TextWidth("abcd");
       },
       36.0,
       true,
       {"ScaleMode 1", "FontName Arial", "FontSize 10", "ScaleMode 1", "FontName Arial",
        "FontSize 9"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::FakeDestinos destinos;
    destinos.instaladas = {{{"Etiqueta", true}}, "Etiqueta"};
    std::vector<std::string> naPagina;
    int paginas = 0;
    auto servico = NovasImpressoras([&] { return fakes::Emprestado(destinos); },
                                    [&](Papel p) {
                                      ++paginas;
                                      EXPECT_EQ(p.largura, 80.0);
                                      return std::make_unique<PaginaDeMedida>(naPagina);
                                    });
    EXPECT_DOUBLE_EQ(c.le(*servico), c.esperado);
    EXPECT_EQ(destinos.papeisPedidos.size(), c.papel ? 1u : 0u);
    EXPECT_EQ(naPagina, c.naPagina);
    EXPECT_EQ(paginas, c.naPagina.empty() ? 0 : 1);  // one page serves every measure
  }
}

TEST_F(Servico, EntregaQueFalhaNaoFicaParaOProximoDocumento) {
  servico->Print("a");
  destinos.falharEntrega = true;
  EXPECT_THROW(servico->EndDoc(), Falha);
  destinos.falharEntrega = false;
  servico->EndDoc();
  servico->Print("b");
  servico->EndDoc();
  EXPECT_EQ(Entregues(), (std::vector<Entregue>{{"Laser", "Print b\n"}}));
}

TEST_F(Servico, PosicaoForaDaListaFalhaCom380EAAtualFica) {
  try {
    servico->Printer(3);
    ADD_FAILURE() << "não há impressora na posição 3";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), 380);
  }
  EXPECT_FALSE(SelecionaImpressora(*servico, "laser"));  // names compare exactly
  EXPECT_EQ(servico->DeviceName(), "Laser");
}

// With no current printer the names are still listed, nothing is ended, and drawing fails.
TEST(ServicoSemAtual, DesenharFalhaCom482) {
  const Instaladas casos[] = {
      {{{"Laser", false}}, ""},        // no default
      {{{"Laser", false}}, "Antiga"},  // the default is no longer installed
      {{}, ""},                        // nothing installed
  };
  for (const auto& c : casos) {
    fakes::FakeDestinos destinos;
    destinos.instaladas = c;
    auto servico = NovasImpressoras([&] { return fakes::Emprestado(destinos); },
                                    [](Papel) { return std::make_unique<fakes::FakePagina>(); });
    EXPECT_EQ(servico->DeviceName(), "") << c.padrao;
    EXPECT_NO_THROW(servico->EndDoc());
    try {
      servico->Print("x");
      ADD_FAILURE() << "imprimiu sem impressora";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), 482);
      EXPECT_NE(f.descricao().find("nenhuma impressora selecionada"), std::string::npos);
    }
    EXPECT_TRUE(destinos.entregues.empty());
  }
}

}  // namespace
}  // namespace quorvelt
