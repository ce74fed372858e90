// Cards end to end on real parts: folder printers (a raw label printer and a page printer),
// LPT1 mapped to a file, and the page's barcode read back by a standard reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "adapters/system/Fabricas.h"
#include "jobs/Carteirinha.h"
#include "settings/Retrato.h"
#include "tests/adapters/Impressoras.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using fakes::DirTemp;
using fakes::LeArquivo;
using fakes::Modprint;

class CarteirinhaPapel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"Etiqueta", "Laser"}) fs::create_directories(raiz / n);
    fakes::GravaArquivo(raiz / "Etiqueta" / "raw", "");
    fakes::GravaArquivo(lpt1, "");
    for (const auto& [secao, chave, valor] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Salao", "FlaCaixinha", "S"},
             {"Sistema", "Impressoras", raiz.string()},
             {"Portas", "LPT1", lpt1}}) {
      ASSERT_EQ(Modprint({"config", secao, chave, valor}, env).status, 0);
    }
  }
  // Prints one card of `tipo` with `padrao` as the current printer; returns the exit status.
  int Cartao(const std::string& tipo, const std::string& padrao, const std::string& codigo,
             const std::string& nome) {
    fakes::GravaArquivo(raiz / "default", padrao + "\n");
    // By hand: `config` refuses a type outside the list, which some rows store.
    fakes::GravaAMao(dir / "q.ini", "ImpCart", "Tipo", tipo);
    const auto s = Modprint({"carteirinha", codigo, nome}, env);
    // The job shows no message of its own (Qt may still note its runtime folder); the program's
    // own line tells why nothing was printed.
    std::istringstream linhas(s.err);
    motivo.clear();
    for (std::string l; std::getline(linhas, l);) {
      if (l.rfind("modprint carteirinha: ", 0) == 0) {
        motivo += l + "\n";
      } else {
        EXPECT_EQ(l.find("rro"), std::string::npos) << s.err;
      }
    }
    return s.status;
  }
  std::string motivo;  // the program's lines of the last card
  // What a standard reader finds in the page, rendered at 300 dpi.
  std::string Le(const fs::path& pdf) {
    const std::string png = dir / "cartao";
    teste::Saida("pdftoppm -r 300 -gray -singlefile '" + pdf.string() + "' '" + png + "'");
    // The reader's own default skips Interleaved 2 of 5 shorter than 6 digits as a guard
    // against misreads; a card's code may have 2.
    return teste::Saida("zbarimg -q --raw -Sdisable -Si25.enable -Si25.min-length=2 '" + png +
                        ".pgm' 2>/dev/null");
  }

  DirTemp dir;
  fs::path raiz = dir / "impressoras";
  std::string lpt1 = dir / "lpt1.prn";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", dir / "q.ini"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(CarteirinhaPapel, CadaTipoNoSeuDispositivo) {
  // PPLB: every printed line closed by CR LF on the raw label printer.
  EXPECT_EQ(Cartao("0", "Etiqueta", "000123", " Ana Maria "), 0);
  EXPECT_EQ(Cartao("1", "Etiqueta", "000123", " Ana \"Maria\" "), 0);
  const std::string fim = "P1,1\r\n\r\n\r\nN\r\n\r\n\r\n";
  EXPECT_EQ(LeArquivo(raiz / "Etiqueta" / "0001.prn"),
            "\r\nN\r\nQ406,20\r\nR0,0\r\nS4\r\nD8\r\nZB\r\nA122,203,0,4,1,1,N,\"Ana Maria\"\r\n"
            "B304,260,0,2,3,9,82,B,\"000123\"\r\n" +
                fim);
  EXPECT_EQ(LeArquivo(raiz / "Etiqueta" / "0002.prn"),
            "\r\nN\r\nJF\r\nQ406,20\r\nR0,0\r\nS4\r\nD8\r\nZB\r\nA122,263,0,4,1,1,N,\"Ana "
            "Maria\"\r\nB304,320,0,2,3,9,82,B,\"000123\"\r\n" +
                fim);

  // PPLA on LPT1, one Windows-1252 byte per character.
  EXPECT_EQ(Cartao("2", "Laser", "12", "ANA\x1B"), 0);
  EXPECT_EQ(LeArquivo(lpt1),
            "\x02KI7\x01\r\n\x02L\r\nD11\r\n190000300950030ANA\r\n1D5300000150095"
            "12\r\nE\r\n");

  // Laser: the name centred 29 mm down, the code at 37 x 45 mm, the bars of 0123 between.
  EXPECT_EQ(Cartao("3", "Laser", " 123 ", "Ana \"Bia\""), 0);
  const fs::path pdf = raiz / "Laser" / "0001.pdf";
  const auto p = teste::Palavras(pdf);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].texto, "Ana");
  EXPECT_EQ(p[1].texto, "&quot;Bia&quot;");
  EXPECT_NEAR(p[0].y0, 29.0, 0.1);
  EXPECT_NEAR((p[0].x0 + p[1].x1) / 2, 210.0 / 2, 0.5);  // A4 with no margin
  EXPECT_EQ(p[2].texto, "123");
  EXPECT_NEAR(p[2].x0, 37.0, 0.1);
  EXPECT_NEAR(p[2].y0, 45.0, 0.1);
  EXPECT_EQ(Le(pdf), "0123\n");
  EXPECT_EQ(motivo, "");
  EXPECT_EQ(Cartao("4", "Laser", "12", "ANA"), 3);
  EXPECT_EQ(motivo,
            "modprint carteirinha: mSubImprimeCarteirinha devolveu True sem imprimir: Nenhum "
            "aparelho escolhido para este documento: nada foi impresso (ImpCart/Tipo = 4) "
            "(erro 30006)\n");

  // Nothing else landed anywhere.
  EXPECT_EQ(std::distance(fs::directory_iterator(raiz / "Etiqueta"), {}), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(raiz / "Laser"), {}), 1);
}

// A card whose bars pass the 16-bit page limit fails and leaves no half page behind: not in
// the folder, and not on the printer for the next card of the same process to append to.
TEST_F(CarteirinhaPapel, CodigoGrandeDemaisNaoDeixaPagina) {
  EXPECT_EQ(Cartao("3", "Laser", std::string(300, '7'), "ANA"), 1);
  EXPECT_THAT(motivo, ::testing::StartsWith("modprint carteirinha: mSubImprimeCarteirinha devolveu "
                                            "False: Código de barras grande demais"));
  EXPECT_FALSE(fs::exists(raiz / "Laser" / "0001.pdf"));

  fakes::Bancada b;
  b.armazem.valores[{"Sistema", "Impressoras"}] = raiz.string();
  const auto servico = NovoServicoImpressao(b.armazem);
  Plataforma p{b.armazem, *servico,  b.paralela,   b.operador, b.eventos,
               b.cursor,  b.relogio, b.localidade, b.dialogo,  b.plataforma.NovaSerial};
  Retrato laser;
  laser.carteirinha = TipoCarteirinha::Laser;
  EXPECT_FALSE(ImprimeCarteirinha(p, laser, std::string(300, '7'), "PRIMEIRO"));
  EXPECT_TRUE(ImprimeCarteirinha(p, laser, "12", "SEGUNDO"));
  const auto palavras = teste::Palavras(raiz / "Laser" / "0001.pdf");
  ASSERT_EQ(palavras.size(), 2u);
  EXPECT_EQ(palavras[0].texto, "SEGUNDO");
  EXPECT_EQ(palavras[1].texto, "12");
  EXPECT_FALSE(fs::exists(raiz / "Laser" / "0002.pdf"));
}

// On an A4 page 76 digits of bars end just inside the edge and read back whole; 80 would run
// off it and read as a shorter code, so that card is refused and no page is left.
TEST_F(CarteirinhaPapel, CodigoQueSaiDaPaginaERecusado) {
  const std::string longo =
      "3141592653589793238462643383279502884197169399375105820974944592307816406286";
  ASSERT_EQ(longo.size(), 76u);
  EXPECT_EQ(Cartao("3", "Laser", longo + "2089", "ANA"), 1);
  EXPECT_FALSE(fs::exists(raiz / "Laser" / "0001.pdf"));
  ASSERT_EQ(Cartao("3", "Laser", longo, "ANA"), 0);
  EXPECT_EQ(Le(raiz / "Laser" / "0001.pdf"), longo + "\n");
}

// Cards that would print something other than what they say are refused before their first
// line, with the reason on the program's line and nothing in any printer's folder: label
// commands on a page printer (they would come out as text on a sheet), and bars for a code
// with letters (they would scan as another code).
TEST_F(CarteirinhaPapel, RecusadosAntesDaPrimeiraLinha) {
  const std::string pplbNaPagina =
      "modprint carteirinha: mSubImprimeCarteirinha devolveu False: A etiqueta PPLB precisa de "
      "uma impressora de etiquetas instalada como impressora bruta (raw); a impressora atual "
      "\"Laser\" imprime páginas (erro 483)\n";
  auto letras = [](const std::string& codigo) {
    return "modprint carteirinha: mSubImprimeCarteirinha devolveu False: O código \"" + codigo +
           "\" não pode ir no código de barras da carteirinha: só algarismos (0 a 9) (erro "
           "30022)\n";
  };
  const std::vector<std::tuple<std::string, std::string, std::string>> casos{
      {"0", "000123", pplbNaPagina},
      {"1", "000123", pplbNaPagina},
      {"3", "ABC123", letras("ABC123")},
      {"3", " 00A123 ", letras("00A123")},
  };
  for (const auto& [tipo, codigo, esperado] : casos) {
    EXPECT_EQ(Cartao(tipo, "Laser", codigo, "Ana"), 1) << tipo << " " << codigo;
    EXPECT_EQ(motivo, esperado);
  }
  EXPECT_TRUE(fs::is_empty(raiz / "Laser"));
  EXPECT_EQ(std::distance(fs::directory_iterator(raiz / "Etiqueta"), {}), 1);  // its marker
}

TEST_F(CarteirinhaPapel, BarrasLidasPorUmLeitor) {
  const std::string digitos = "31415926535897932384";
  for (std::size_t n = 2; n <= 20; ++n) {
    const std::string codigo = digitos.substr(0, n);
    ASSERT_EQ(Cartao("3", "Laser", codigo, "ANA"), 0) << codigo;
    const fs::path pdf = raiz / "Laser" / "0001.pdf";
    EXPECT_EQ(Le(pdf), (n % 2 ? "0" : "") + codigo + "\n") << codigo;
    fs::remove(pdf);
  }
}

}  // namespace
}  // namespace quorvelt
