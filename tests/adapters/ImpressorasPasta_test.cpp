// Folder printers and the page, through the real printer service: what lands in the folders is
// read back with the poppler tools.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>

#include "adapters/system/Fabricas.h"
#include "devices/ServicoImpressao.h"
#include "platform/Falha.h"
#include "tests/adapters/Impressoras.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using teste::LeArquivo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Pasta : public ::testing::Test {
 protected:
  Pasta() {
    for (const char* n : {"Laser", "ImpChq", "Etiqueta", "b"}) fs::create_directory(raiz() / n);
    teste::GravaArquivo(raiz() / "Etiqueta" / "raw", "");
    teste::GravaArquivo(raiz() / "default", "Laser\n");
    armazem.valores[{"Sistema", "Impressoras"}] = raiz().string();
    servico = NovoServicoImpressao(armazem);
  }
  fs::path raiz() const { return temp.p; }
  std::vector<std::string> Arquivos(const std::string& impressora) const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(raiz() / impressora)) {
      r.push_back(e.path().filename().string());
    }
    std::sort(r.begin(), r.end());
    return r;
  }

  teste::PastaTemp temp;
  fakes::FakeArmazem armazem;
  std::unique_ptr<ServicoImpressao> servico;
};

TEST_F(Pasta, ListaEmOrdemDeBytesComAPadraoAtualETrocaPorNome) {
  EXPECT_THAT(servico->Printers(), ElementsAre("Etiqueta", "ImpChq", "Laser", "b"));
  EXPECT_EQ(servico->DeviceName(), "Laser");

  ASSERT_TRUE(SelecionaImpressora(*servico, "ImpChq"));
  EXPECT_EQ(servico->DeviceName(), "ImpChq");
  servico->Print("cheque");
  servico->EndDoc();
  // Names compare exactly: "laser" is no printer here, and the current one stays.
  EXPECT_FALSE(SelecionaImpressora(*servico, "laser"));
  EXPECT_EQ(servico->DeviceName(), "ImpChq");
  ASSERT_TRUE(SelecionaImpressora(*servico, "Laser"));
  EXPECT_EQ(servico->DeviceName(), "Laser");
  servico->Print("carteirinha");
  servico->EndDoc();

  EXPECT_THAT(Arquivos("ImpChq"), ElementsAre("0001.pdf"));
  EXPECT_THAT(Arquivos("Laser"), ElementsAre("0001.pdf"));
  EXPECT_THROW(servico->Printer(4), Falha);
}

TEST_F(Pasta, SemPadraoNaoHaImpressoraAtual) {
  fs::remove(raiz() / "default");
  auto s = NovoServicoImpressao(armazem);
  EXPECT_EQ(s->DeviceName(), "");
  try {
    s->Print("x");
    FAIL() << "imprimiu sem impressora";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), 482);
    EXPECT_THAT(f.descricao(), HasSubstr("nenhuma impressora selecionada"));
  }
}

TEST(PastaAusente, NaoTemImpressorasEAvisaUmaVez) {
  fakes::FakeArmazem armazem;
  armazem.valores[{"Sistema", "Impressoras"}] = "/nao/existe/quorvelt";
  auto s = NovoServicoImpressao(armazem);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(s->Printers().empty());
  EXPECT_EQ(s->DeviceName(), "");
  EXPECT_NO_THROW(s->EndDoc());  // nothing begun, nothing to end
  EXPECT_THROW(s->Print("x"), Falha);
  EXPECT_TRUE(s->Printers().empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Impressoras: a pasta /nao/existe/quorvelt não existe; nenhuma impressora "
            "instalada\n");
}

TEST_F(Pasta, CadaEndDocEhUmArquivoNumeradoAposOMaior) {
  teste::GravaArquivo(raiz() / "Laser" / "0007.prn", "antigo");
  teste::GravaArquivo(raiz() / "Laser" / "nota.txt", "");
  servico->EndDoc();  // nothing printed: no document
  servico->Print("primeiro");
  servico->EndDoc();
  servico->Print("a descartar");
  servico->KillDoc();
  servico->EndDoc();
  servico->Print("segundo");
  servico->EndDoc();
  EXPECT_THAT(Arquivos("Laser"), ElementsAre("0007.prn", "0008.pdf", "0009.pdf", "nota.txt"));
  EXPECT_THAT(teste::Palavras(raiz() / "Laser" / "0008.pdf")[0].texto, "primeiro");
  EXPECT_THAT(teste::Palavras(raiz() / "Laser" / "0009.pdf")[0].texto, "segundo");
  EXPECT_EQ(teste::TamanhoPagina(raiz() / "Laser" / "0008.pdf"), "595x842");  // A4
}

TEST_F(Pasta, ImpressoraApagadaFalhaSemDeixarArquivo) {
  servico->Print("x");
  fs::remove_all(raiz() / "Laser");
  EXPECT_THROW(servico->EndDoc(), Falha);
  EXPECT_FALSE(fs::exists(raiz() / "Laser"));
}

TEST_F(Pasta, ImpressoraBrutaRecebeAsLinhasEmCp1252ComCrLf) {
  ASSERT_TRUE(SelecionaImpressora(*servico, "Etiqueta"));
  servico->ScaleMode(6);
  servico->FontName("Arial");
  servico->CurrentX(40);
  servico->CurrentY(10);
  servico->Print("A10,20,0,\"Salão €\"");
  servico->Print("");
  servico->Print("P1");
  try {
    servico->Line(1, 1, 5, 5, 0);
    FAIL() << "uma impressora bruta não desenha";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), 483);
  }
  servico->EndDoc();
  servico->Print("");  // only empty lines still make a document
  servico->EndDoc();
  EXPECT_THAT(Arquivos("Etiqueta"), ElementsAre("0001.prn", "0002.prn", "raw"));
  EXPECT_EQ(LeArquivo(raiz() / "Etiqueta" / "0001.prn"),
            "A10,20,0,\"Sal\xe3o \x80\"\r\n\r\nP1\r\n");
  EXPECT_EQ(LeArquivo(raiz() / "Etiqueta" / "0002.prn"), "\r\n");
}

// Text placed at a position in each unit lands there: its left edge at CurrentX and the top of
// its font (the ascent line) at CurrentY; the next line starts at the left edge one line lower.
struct Posicao {
  int modo;
  double x, y;      // in the unit of the mode
  double xmm, ymm;  // where the text must land
  const char* fonte;
  double tamanho;
};

void PrintTo(const Posicao& c, std::ostream* o) {
  *o << "modo " << c.modo << " " << c.fonte;
}

class PosicaoNaPagina : public Pasta, public ::testing::WithParamInterface<Posicao> {};

TEST_P(PosicaoNaPagina, TextoCaiOndeFoiPosto) {
  const Posicao& c = GetParam();
  servico->ScaleMode(c.modo);
  servico->FontName(c.fonte);
  servico->FontSize(c.tamanho);
  servico->CurrentY(c.y);
  servico->CurrentX(c.x);
  EXPECT_DOUBLE_EQ(servico->CurrentX(), c.x);
  servico->Print("Primeira");
  EXPECT_DOUBLE_EQ(servico->CurrentX(), 0.0);
  servico->Print("Segunda");
  servico->EndDoc();
  const auto p = teste::Palavras(raiz() / "Laser" / "0001.pdf");
  ASSERT_EQ(p.size(), 2u);
  const auto& primeira = p[0].texto == "Primeira" ? p[0] : p[1];
  const auto& segunda = p[0].texto == "Primeira" ? p[1] : p[0];
  ASSERT_EQ(segunda.texto, "Segunda");
  EXPECT_NEAR(primeira.x0, c.xmm, 0.3);
  EXPECT_NEAR(primeira.y0, c.ymm, 0.3);
  EXPECT_NEAR(segunda.x0, 0.0, 0.3);
  const double linhaMm = c.tamanho * 25.4 / 72.0;
  EXPECT_GT(segunda.y0 - primeira.y0, linhaMm * 0.95);
  EXPECT_LT(segunda.y0 - primeira.y0, linhaMm * 1.35);
}

INSTANTIATE_TEST_SUITE_P(Unidades, PosicaoNaPagina,
                         ::testing::Values(Posicao{1, 1440, 2880, 25.4, 50.8, "Arial", 11},
                                           Posicao{6, 30, 42.5, 30, 42.5, "Arial", 9},
                                           Posicao{7, 5.5, 12.25, 55, 122.5, "Arial", 14},
                                           Posicao{7, 1.2, 20, 12, 200, "13.3 cpi", 10},
                                           Posicao{6, 150, 280, 150, 280, "Fonte Que Não Existe",
                                                   11}));

// Widths in each unit: the page is all printable, and Arial is measured with Arial's widths
// (its digits are 0.556 em), so centring lands as on the salon's machines.
struct Largura {
  int modo;
  double pagina;
  double porPolegada;
};

void PrintTo(const Largura& c, std::ostream* o) {
  *o << "modo " << c.modo;
}

class LarguraNaUnidade : public Pasta, public ::testing::WithParamInterface<Largura> {};

TEST_P(LarguraNaUnidade, ScaleWidthETextWidth) {
  const Largura& c = GetParam();
  servico->ScaleMode(c.modo);
  EXPECT_NEAR(servico->ScaleWidth(), c.pagina, c.pagina * 1e-9);
  servico->FontName("Arial");
  servico->FontSize(10);
  const double dezDigitos = 10 * 0.556 * 10 / 72.0 * c.porPolegada;
  EXPECT_NEAR(servico->TextWidth("0123456789"), dezDigitos, dezDigitos * 0.002);
  EXPECT_EQ(servico->TextWidth(""), 0.0);
  servico->FontName("13.3 cpi");
  EXPECT_NEAR(servico->TextWidth(std::string(133, 'x')), 10 * c.porPolegada, c.porPolegada * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Unidades, LarguraNaUnidade,
                         ::testing::Values(Largura{1, 210 / 25.4 * 1440, 1440},
                                           Largura{6, 210, 25.4}, Largura{7, 21, 2.54}));

TEST_F(Pasta, LarguraMedidaEhALarguraImpressa) {
  servico->ScaleMode(6);
  servico->FontName("Arial");
  servico->FontSize(11);
  const std::string nome = "MARIA DA CONCEIÇÃO";
  servico->CurrentX((servico->ScaleWidth() - servico->TextWidth(nome)) / 2);
  servico->CurrentY(29);
  servico->Print(nome);
  servico->EndDoc();
  const auto p = teste::Palavras(raiz() / "Laser" / "0001.pdf");
  ASSERT_EQ(p.size(), 3u);
  // Centred: as much blank to the left of the name as to its right.
  EXPECT_NEAR(p[0].x0, 210 - p[2].x1, 0.3);
}

// A text at one size after another measures, lands and moves down a line as it does on a page
// that only ever had its own size: near sizes draw one layout scaled, far ones a layout of their
// own, and neither shows in what is measured or printed.
struct Tamanhos {
  double antes, depois;
};

void PrintTo(const Tamanhos& c, std::ostream* o) {
  *o << c.antes << " -> " << c.depois;
}

class TamanhoDepoisDeOutro : public Pasta, public ::testing::WithParamInterface<Tamanhos> {};

TEST_P(TamanhoDepoisDeOutro, MedeEImprimeComoSozinho) {
  const Tamanhos& c = GetParam();
  const std::string texto = "VINTE REAIS E TRINTA";
  struct Lido {
    double largura, descida;
  };
  const auto imprime = [&](ServicoImpressao& s, std::optional<double> antes) {
    s.ScaleMode(6);
    s.FontName("Arial");
    if (antes) {
      s.FontSize(*antes);
      s.CurrentY(5);
      s.Print("antes");
    }
    s.FontSize(c.depois);
    const double largura = s.TextWidth(texto);
    s.CurrentY(40);
    s.CurrentX(20);
    s.Print(texto);
    const Lido l{largura, s.CurrentY() - 40};
    s.EndDoc();
    return l;
  };
  auto sozinho = NovoServicoImpressao(armazem);
  const Lido so = imprime(*sozinho, std::nullopt);
  const Lido depois = imprime(*servico, c.antes);
  EXPECT_NEAR(depois.largura, so.largura, so.largura * 1e-3);
  EXPECT_NEAR(depois.descida, so.descida, so.descida * 1e-3);

  auto palavras = teste::Palavras(raiz() / "Laser" / "0001.pdf");
  auto outras = teste::Palavras(raiz() / "Laser" / "0002.pdf");
  ASSERT_FALSE(outras.empty());
  EXPECT_EQ(outras[0].texto, "antes");
  outras.erase(outras.begin());
  ASSERT_EQ(outras.size(), palavras.size());
  for (std::size_t i = 0; i < palavras.size(); ++i) {
    EXPECT_EQ(outras[i].texto, palavras[i].texto);
    EXPECT_NEAR(outras[i].x0, palavras[i].x0, 0.02) << palavras[i].texto;
    EXPECT_NEAR(outras[i].x1, palavras[i].x1, 0.02) << palavras[i].texto;
    EXPECT_NEAR(outras[i].y0, palavras[i].y0, 0.02) << palavras[i].texto;
    EXPECT_NEAR(outras[i].y1, palavras[i].y1, 0.02) << palavras[i].texto;
  }
  EXPECT_NEAR(palavras.back().x1 - palavras.front().x0, so.largura, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Tamanhos, TamanhoDepoisDeOutro,
                         ::testing::Values(Tamanhos{14, 9}, Tamanhos{9, 14}, Tamanhos{9, 30},
                                           Tamanhos{20, 6}, Tamanhos{11, 11}));

// The raw printer keeps its units, positions and limits without a page, and must read back
// what the page of the same paper reads: each sequence runs on "Laser" (a page) and on
// "Etiqueta" (raw), and every reading and every refusal is compared.
TEST_F(Pasta, ImpressoraBrutaLeOQueAPaginaLe) {
  using Leituras = std::vector<double>;
  struct Caso {
    const char* nome;
    std::function<Leituras(ServicoImpressao&)> le;
  };
  const auto refusa = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Falha& e) {
      return static_cast<double>(e.numero());
    }
    return 0.0;
  };
  const std::vector<Caso> casos{
      {"larguras em cada unidade",
       [](ServicoImpressao& s) {
         Leituras r{s.ScaleWidth()};
         for (int m : {6, 7, 1}) {
           s.ScaleMode(m);
           r.push_back(s.ScaleWidth());
         }
         return r;
       }},
      {"posições trocando de unidade",
       [](ServicoImpressao& s) {
         s.ScaleMode(7);
         s.CurrentX(1.7);
         s.CurrentY(12.25);
         s.ScaleMode(6);
         Leituras r{s.CurrentX(), s.CurrentY()};
         s.ScaleMode(1);
         r.push_back(s.CurrentX());
         r.push_back(s.CurrentY());
         return r;
       }},
      {"textos medidos na fonte posta",
       [](ServicoImpressao& s) {
         s.ScaleMode(6);
         s.FontName("Arial");
         s.FontSize(11);
         Leituras r{s.TextWidth("MARIA DA CONCEIÇÃO"), s.TextWidth("")};
         s.FontName("13.3 cpi");
         r.push_back(s.TextWidth("0123456789"));
         s.ScaleMode(1);
         s.FontName("Arial");
         s.FontSize(9);
         r.push_back(s.TextWidth("0123456789"));
         return r;
       }},
      {"valores recusados",
       [&](ServicoImpressao& s) {
         return Leituras{
             refusa([&] { s.ScaleMode(3); }),       refusa([&] { s.FontSize(0); }),
             refusa([&] { s.FontSize(3000); }),     refusa([&] { s.CurrentX(std::nan("")); }),
             refusa([&] { s.CurrentY(INFINITY); }), refusa([&] { s.DrawWidth(0); }),
             refusa([&] { s.FillStyle(8); }),       static_cast<double>(s.FillStyle())};
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_TRUE(SelecionaImpressora(*servico, "Laser"));
    const Leituras pagina = c.le(*servico);
    ASSERT_TRUE(SelecionaImpressora(*servico, "Etiqueta"));
    EXPECT_EQ(c.le(*servico), pagina);
    servico->KillDoc();
  }
}

TEST_F(Pasta, ValoresInvalidosFalhamComNumero380) {
  EXPECT_THROW(servico->ScaleMode(3), Falha);
  EXPECT_THROW(servico->FontSize(0), Falha);
  EXPECT_THROW(servico->FontSize(std::nan("")), Falha);
  EXPECT_THROW(servico->DrawWidth(0), Falha);
  EXPECT_THROW(servico->FillStyle(8), Falha);
  servico->FillStyle(servico->FillStyle());
  EXPECT_EQ(servico->FillStyle(), 1);
}

// A box: outlined, and filled solid black only while FillStyle is 0. The page is rendered at
// 72 dpi in grey and the pixels looked at inside, on the edge and outside the box.
struct Caixa {
  int fillStyle;
  bool dentroPreto;
};

void PrintTo(const Caixa& c, std::ostream* o) {
  *o << "FillStyle " << c.fillStyle;
}

class CaixaNaPagina : public Pasta, public ::testing::WithParamInterface<Caixa> {};

TEST_P(CaixaNaPagina, PreenchidaSoComFillStyle0) {
  servico->ScaleMode(6);
  servico->DrawWidth(1);
  servico->FillStyle(GetParam().fillStyle);
  servico->Line(60, 50, 20, 30, 0);  // corners in any order
  EXPECT_DOUBLE_EQ(servico->CurrentX(), 20);
  servico->EndDoc();
  const fs::path pdf = raiz() / "Laser" / "0001.pdf";
  const std::string ppm = (raiz() / "pagina").string();
  ASSERT_EQ(std::system(("pdftoppm -r 254 -gray -singlefile '" + pdf.string() + "' '" + ppm +
                         "' 2>/dev/null")
                            .c_str()),
            0);
  // 254 dpi: ten pixels a millimetre.
  const std::string img = LeArquivo(ppm + ".pgm");
  std::istringstream cab(img);
  std::string magia;
  int w, h, max;
  cab >> magia >> w >> h >> max;
  const std::size_t inicio = static_cast<std::size_t>(cab.tellg()) + 1;
  auto pixel = [&](double xmm, double ymm) {
    const int x = static_cast<int>(xmm * 10), y = static_cast<int>(ymm * 10);
    return static_cast<unsigned char>(img[inicio + static_cast<std::size_t>(y * w + x)]);
  };
  ASSERT_EQ(magia, "P5");
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(pixel(40, 40) < 64, GetParam().dentroPreto);
  EXPECT_LT(std::min({pixel(20, 40), pixel(20.05, 40), pixel(19.95, 40)}), 200);  // left edge
  EXPECT_LT(std::min({pixel(40, 30), pixel(40, 30.05), pixel(40, 29.95)}), 200);  // top edge
  EXPECT_EQ(pixel(19, 40), 255);
  EXPECT_EQ(pixel(61, 40), 255);
  EXPECT_EQ(pixel(40, 51), 255);
}

INSTANTIATE_TEST_SUITE_P(Preenchimento, CaixaNaPagina,
                         ::testing::Values(Caixa{0, true}, Caixa{1, false}));

// The next document is one past the highest number in the folder as it is at that moment,
// whatever happened there since this process's last document: another program of ours printed
// on the same printer, someone copied a file in or emptied the folder, or another process
// took the number just as the folder's change time stood still.
struct Entremeio {
  const char* nome;
  void (*faz)(const fs::path& raiz, const fs::path& impressora);
  const char* esperado;  // this process's second document
};

void PrintTo(const Entremeio& c, std::ostream* os) {
  *os << c.nome;
}

// Returns once the system's coarse clock, the one file times are taken from, has passed the
// folder's change time: what happens next in the folder happens at a later instant.
void UmInstanteDepois(const fs::path& pasta) {
  struct stat st {};
  ASSERT_EQ(::stat(pasta.c_str(), &st), 0);
  auto antes = [&] {
    struct timespec agora {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &agora);
    return agora.tv_sec < st.st_mtim.tv_sec ||
           (agora.tv_sec == st.st_mtim.tv_sec && agora.tv_nsec <= st.st_mtim.tv_nsec);
  };
  ASSERT_TRUE(teste::Espera([&] { return !antes(); }));
}

class NumeracaoEntreProcessos : public ::testing::TestWithParam<Entremeio> {};

// The second document from the same process, and from a new one (which starts from what the
// first left beside the folders, not from a reading of the folder).
TEST_P(NumeracaoEntreProcessos, ProximoEhUmAlemDoMaiorDaPastaDeAgora) {
  const Entremeio& c = GetParam();
  for (const bool novoProcesso : {false, true}) {
    SCOPED_TRACE(novoProcesso ? "segundo documento de um novo processo" : "do mesmo processo");
    teste::PastaTemp temp;
    const fs::path impressora = temp.p / "Etiqueta";
    fs::create_directory(impressora);
    teste::GravaArquivo(impressora / "raw", "");
    teste::GravaArquivo(temp.p / "default", "Etiqueta\n");
    auto destinos = NovosDestinosPasta(temp.p.string());
    const Destino etiqueta{"Etiqueta", true};

    destinos->Entrega(etiqueta, "primeiro");
    ASSERT_EQ(teste::LeArquivo(impressora / "0001.prn"), "primeiro");
    c.faz(temp.p, impressora);
    if (novoProcesso) destinos = NovosDestinosPasta(temp.p.string());
    destinos->Entrega(etiqueta, "segundo");
    EXPECT_EQ(teste::LeArquivo(impressora / c.esperado), "segundo");
    std::size_t comSegundo = 0;
    for (const auto& e : fs::directory_iterator(impressora)) {
      if (teste::LeArquivo(e.path()) == "segundo") ++comSegundo;
    }
    EXPECT_EQ(comSegundo, 1u) << "o documento foi gravado uma vez só";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pasta, NumeracaoEntreProcessos,
    ::testing::Values(
        Entremeio{"OutroModprintImprimeDuasEtiquetas",
                  [](const fs::path& raiz, const fs::path& impressora) {
                    const fs::path conf = raiz / "conf.ini";
                    teste::GravaArquivo(conf, "[Sistema]\nImpressoras=" + raiz.string() +
                                                  "\n[ImpCart]\nTipo=0\n[Salao]\nFlaCaixinha=N\n");
                    for (int i = 0; i < 2; ++i) {
                      EXPECT_EQ(teste::Saida("env -u DISPLAY -u WAYLAND_DISPLAY QUORVELT_CONFIG='" +
                                             conf.string() +
                                             "' " QUORVELT_BUILD_DIR
                                             "/modprint carteirinha 12 ANA; echo rc=$?"),
                                "rc=0\n");
                    }
                    EXPECT_TRUE(fs::exists(impressora / "0003.prn"));
                  },
                  "0004.prn"},
        Entremeio{"ArquivoTrazidoDeFora",
                  [](const fs::path&, const fs::path& impressora) {
                    UmInstanteDepois(impressora);
                    teste::GravaArquivo(impressora / "0041.pdf", "de outro caixa");
                  },
                  "0042.prn"},
        Entremeio{"PastaEsvaziada",
                  [](const fs::path&, const fs::path& impressora) {
                    UmInstanteDepois(impressora);
                    fs::remove(impressora / "0001.prn");
                  },
                  "0001.prn"},
        // What the last process left beside the folders is not ours, or was cut short.
        Entremeio{"MarcaEstragada",
                  [](const fs::path& raiz, const fs::path& impressora) {
                    UmInstanteDepois(impressora);
                    teste::GravaArquivo(impressora / "0007.prn", "de outro caixa");
                    teste::GravaArquivo(raiz / ".Etiqueta.numero", "9 1 2 3 4 5\n");
                  },
                  "0008.prn"},
        // The change time has a coarse grain: a file added in the same instant as ours leaves
        // it as it was. The exclusive link then finds the number taken.
        Entremeio{"NumeroTomadoSemMudarAHoraDaPasta",
                  [](const fs::path&, const fs::path& impressora) {
                    struct stat st {};
                    ASSERT_EQ(::stat(impressora.c_str(), &st), 0);
                    teste::GravaArquivo(impressora / "0002.prn", "de outro processo");
                    const struct timespec tempos[2] = {st.st_atim, st.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, impressora.c_str(), tempos, 0), 0);
                  },
                  "0003.prn"}),
    [](const auto& i) { return std::string(i.param.nome); });

// The verb lists the printers without starting a GUI: with Qt told to use a display that is not
// there, making a GUI application would abort the program.
TEST_F(Pasta, VerboImpressorasListaSemAbrirGui) {
  const fs::path conf = raiz() / "conf.ini";
  teste::GravaArquivo(conf, "[Sistema]\nImpressoras=" + raiz().string() + "\n");
  const std::string saida =
      teste::Saida("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb QUORVELT_CONFIG='" +
                   conf.string() + "' " QUORVELT_BUILD_DIR "/modprint impressoras; echo rc=$?");
  EXPECT_EQ(saida, "  Etiqueta\n  ImpChq\n* Laser\n  b\nrc=0\n");
}

}  // namespace
}  // namespace quorvelt
