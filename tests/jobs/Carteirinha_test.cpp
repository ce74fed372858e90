#include "jobs/Carteirinha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Erros.h"
#include "settings/Retrato.h"
#include "tests/fakes/Fakes.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

using Linhas = std::vector<std::string>;

// A snapshot whose card printer type is `tipo`, one of the list's or any other code.
Retrato Tipo(int tipo) {
  Retrato r;
  r.carteirinha = static_cast<TipoCarteirinha>(tipo);
  return r;
}

class Carteirinha : public ::testing::Test {
 protected:
  bool Imprime(int tipo, const std::string& codigo, const std::string& nome) {
    return ImprimeCarteirinha(b.plataforma, Tipo(tipo), codigo, nome);
  }
  // The pointer is busy during the job and default after it, whatever happened.
  void ConfereCursor() {
    ASSERT_GE(b.cursor.chamadas.size(), 2u);
    EXPECT_EQ(b.cursor.chamadas.front(), "MousePointer ocupado");
    EXPECT_EQ(b.cursor.chamadas.back(), "MousePointer padrao");
    EXPECT_EQ(b.cursor.forma, Cursor::Forma::Padrao);
  }

  fakes::Bancada b;
};

const Linhas kModelo1{"",
                      "N",
                      "Q406,20",
                      "R0,0",
                      "S4",
                      "D8",
                      "ZB",
                      "A122,203,0,4,1,1,N,\"Ana Maria\"",
                      "B304,260,0,2,3,9,82,B,\"000123\"",
                      "P1,1",
                      "\r\n",
                      "N",
                      "\r\n"};
const Linhas kModelo2{"",
                      "N",
                      "JF",
                      "Q406,20",
                      "R0,0",
                      "S4",
                      "D8",
                      "ZB",
                      "A122,263,0,4,1,1,N,\"Ana Maria\"",
                      "B304,320,0,2,3,9,82,B,\"000123\"",
                      "P1,1",
                      "\r\n",
                      "N",
                      "\r\n"};

TEST_F(Carteirinha, PplbUmDocumentoPorCartao) {
  for (const auto& [tipo, esperado] : {std::pair{0, kModelo1}, std::pair{1, kModelo2}}) {
    fakes::Bancada bancada;
    bancada.impressoras.brutas = {"Padrao"};  // a label printer installed raw
    EXPECT_TRUE(ImprimeCarteirinha(bancada.plataforma, Tipo(tipo), "000123", " Ana Maria "));
    ASSERT_EQ(bancada.impressoras.documentos.size(), 1u) << tipo;
    EXPECT_EQ(bancada.impressoras.documentos[0].linhas, esperado) << tipo;
    // Nothing but lines: no unit, font or position is set for a label printer.
    EXPECT_EQ(bancada.impressoras.chamadas.size(), esperado.size() + 1) << tipo;
    EXPECT_EQ(bancada.impressoras.chamadas.back(), "EndDoc");
    EXPECT_TRUE(bancada.paralela.chamadas.empty());
    EXPECT_EQ(bancada.cursor.chamadas, Linhas({"MousePointer ocupado", "MousePointer padrao"}));
  }
}

// Name ANA, code 12.
const std::string kPplaAna12 =
    "\x02\x4B\x49\x37\x01\x0D\x0A"
    "\x02\x4C\x0D\x0A"
    "\x44\x31\x31\x0D\x0A"
    "190000300950030ANA\x0D\x0A"
    "1D5300000150095"
    "12\x0D\x0A"
    "\x45\x0D\x0A";

TEST_F(Carteirinha, PplaBytesNaPortaParalela) {
  EXPECT_TRUE(Imprime(2, "12", "ANA"));
  EXPECT_EQ(b.paralela.dispositivo, "LPT1:");
  EXPECT_FALSE(b.paralela.aberta);
  EXPECT_EQ(utf8::ParaCp1252(b.paralela.escrito), kPplaAna12);
  // Written line by line: six writes between one open and one close.
  ASSERT_EQ(b.paralela.chamadas.size(), 8u);
  EXPECT_EQ(b.paralela.chamadas.front(), "paralela Open LPT1:");
  EXPECT_EQ(b.paralela.chamadas.back(), "paralela Close");
  EXPECT_TRUE(b.impressoras.chamadas.empty());
  ConfereCursor();
}

// A Laser card draws its own bars, which carry digits only: a code with anything else would
// scan as another member's ("ABC123" as 000123). Refused before any call on the printer, so
// not one bar is drawn; the label printers, which encode the code themselves, still take it.
TEST_F(Carteirinha, LaserRecusaCodigoQueAsBarrasNaoLevam) {
  struct Caso {
    std::string codigo;
    std::string citado;  // as the reason quotes it ("" when the card prints)
  };
  const std::vector<Caso> casos{
      /* 0 */ {"ABC123", "ABC123"},
      /* 1 */ {"00A123", "00A123"},
      /* 2 */ {" 12 34 ", "12 34"},  // the blanks around it go, the one inside is no digit
      /* 3 */ {"12-34", "12-34"},
      /* 4 */ {"1.5", "1.5"},
      /* 5 */ {"\xD9\xA1\xD9\xA2", "\xD9\xA1\xD9\xA2"},  // digits of another script
      /* 6 */ {"12\x1b", "12"},
      /* 7 */ {"000123", ""},
      /* 8 */ {" 123 ", ""},
      /* 9 */ {"", ""},  // start and stop only, as the encoder gives it
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    fakes::Bancada bancada;
    erro::Limpa();
    const bool ok = ImprimeCarteirinha(bancada.plataforma, Tipo(3), c.codigo, "Ana");
    const auto& imp = bancada.impressoras.chamadas;
    const auto barras = std::count_if(imp.begin(), imp.end(),
                                      [](const std::string& l) { return l.rfind("Line", 0) == 0; });
    if (c.citado.empty()) {
      EXPECT_TRUE(ok) << "caso " << i;
      EXPECT_GE(barras, 4) << "caso " << i;
      EXPECT_EQ(bancada.impressoras.documentos.size(), 1u) << "caso " << i;
      continue;
    }
    EXPECT_FALSE(ok) << "caso " << i;
    EXPECT_EQ(barras, 0) << "caso " << i;
    EXPECT_TRUE(imp.empty()) << "caso " << i << ": " << imp.front();
    EXPECT_TRUE(bancada.impressoras.documentos.empty()) << "caso " << i;
    EXPECT_EQ(erro::Ultimo().numero, erro::kCodigoNaoNumerico) << "caso " << i;
    EXPECT_EQ(erro::Ultimo().texto, "O código \"" + c.citado +
                                        "\" não pode ir no código de barras da carteirinha: só "
                                        "algarismos (0 a 9)")
        << "caso " << i;
    EXPECT_EQ(bancada.cursor.forma, Cursor::Forma::Padrao) << "caso " << i;
  }
  for (const int tipo : {0, 1, 2}) {
    fakes::Bancada bancada;
    bancada.impressoras.brutas = {"Padrao"};
    EXPECT_TRUE(ImprimeCarteirinha(bancada.plataforma, Tipo(tipo), "ABC123", "Ana")) << tipo;
  }
}

// PPLB commands on a printer that draws pages would come out as lines of text on a sheet: the
// card is refused before its first line, naming the kind of printer it needs, and a document
// already open on that printer is left as it was. On a raw printer it prints.
TEST_F(Carteirinha, PplbSoNaImpressoraBruta) {
  for (const int tipo : {0, 1}) {
    fakes::Bancada bancada;
    bancada.impressoras.nomes = {"Laser", "Etiquetas"};
    bancada.impressoras.brutas = {"Etiquetas"};
    bancada.impressoras.Print("página do caixa");  // a document under way on "Laser"
    bancada.impressoras.chamadas.clear();
    erro::Limpa();
    EXPECT_FALSE(ImprimeCarteirinha(bancada.plataforma, Tipo(tipo), "000123", "Ana")) << tipo;
    EXPECT_EQ(erro::Ultimo().numero, erro::kImpressoraNaoDesenha) << tipo;
    EXPECT_EQ(erro::Ultimo().texto,
              "A etiqueta PPLB precisa de uma impressora de etiquetas instalada como impressora "
              "bruta (raw); a impressora atual \"Laser\" imprime páginas")
        << tipo;
    EXPECT_EQ(bancada.impressoras.chamadas, Linhas{"DeviceName"}) << tipo;
    EXPECT_TRUE(bancada.impressoras.temAberto) << tipo;
    EXPECT_EQ(bancada.impressoras.aberto.linhas, Linhas{"página do caixa"}) << tipo;
    EXPECT_TRUE(bancada.impressoras.documentos.empty()) << tipo;
    EXPECT_EQ(bancada.cursor.forma, Cursor::Forma::Padrao) << tipo;

    fakes::Bancada etiquetas;
    etiquetas.impressoras.nomes = {"Laser", "Etiquetas"};
    etiquetas.impressoras.brutas = {"Etiquetas"};
    etiquetas.impressoras.atual = 1;
    EXPECT_TRUE(ImprimeCarteirinha(etiquetas.plataforma, Tipo(tipo), "000123", " Ana Maria "))
        << tipo;
    ASSERT_EQ(etiquetas.impressoras.documentos.size(), 1u) << tipo;
    EXPECT_EQ(etiquetas.impressoras.documentos[0].impressora, "Etiquetas") << tipo;
    EXPECT_EQ(etiquetas.impressoras.documentos[0].linhas, tipo == 0 ? kModelo1 : kModelo2) << tipo;
  }
}

// What a host text becomes inside a label command: blanks around it go, then whatever could
// end the field or start a printer command.
TEST(CamposEtiqueta, TextoDoHostNaoLevaComando) {
  struct Caso {
    std::string nome, pplb, ppla;
  };
  const std::vector<Caso> casos{
      /* 0 */ {" Ana Maria ", "Ana Maria", "Ana Maria"},
      /* 1 */ {"Ana \"Bia\"", "Ana Bia", "Ana \"Bia\""},
      /* 2 */
      {"Ana\x1B"
       "A\\Bia",
       "AnaABia", "AnaA\\Bia"},
      /* 3 */ {"Ana\r\nP1,9\r\n", "AnaP1,9", "AnaP1,9"},
      /* 4 */ {"\x02L\x7F", "L", "L"},
      /* 5 */ {"João Conceição", "João Conceição", "João Conceição"},
      /* 6 */ {" \t Ana", " Ana", " Ana"},  // a control inside the blanks goes after trimming
      /* 7 */ {"", "", ""},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    const Linhas pplb = LinhasPplb(false, c.nome, c.nome);
    ASSERT_EQ(pplb.size(), 13u);
    EXPECT_EQ(pplb[7], "A122,203,0,4,1,1,N,\"" + c.pplb + "\"") << "caso " << i;
    EXPECT_EQ(pplb[8], "B304,260,0,2,3,9,82,B,\"" + c.pplb + "\"") << "caso " << i;
    const Linhas ppla = LinhasPpla(c.nome, c.nome);
    ASSERT_EQ(ppla.size(), 6u);
    EXPECT_EQ(ppla[3], "190000300950030" + c.ppla + "\r\n") << "caso " << i;
    EXPECT_EQ(ppla[4], "1D5300000150095" + c.ppla + "\r\n") << "caso " << i;
  }
}

// The bars of code 12 at 32 x 35 mm.
Linhas Barras12() {
  Linhas l;
  for (const auto& [x1, x2] : std::vector<std::pair<int, const char*>>{{1814, "1825.34"},
                                                                       {1842, "1853.34"},
                                                                       {1870, "1915.927"},
                                                                       {1933, "1944.34"},
                                                                       {1987, "1998.34"},
                                                                       {2015, "2026.34"},
                                                                       {2043, "2088.927"},
                                                                       {2132, "2177.927"},
                                                                       {2195, "2206.34"}}) {
    l.push_back("Line " + std::to_string(x1) + " 1984 " + x2 + " 2551 0");
  }
  return l;
}

// The fake page is 11906 twips wide and each character 100 twips: the centring is worked in
// single precision, so 104.9911804 and not the double's 104.9911817.
TEST_F(Carteirinha, LaserChamadaAChamada) {
  struct Caso {
    std::string codigo, nome, currentX, impressoNome, impressoCodigo;
    std::size_t barras;
  };
  const std::vector<Caso> casos{
      /* 0 */ {"12", " Ana Maria ", "97.05467224", "Ana Maria", "12", 9},
      /* 1 */ {"12", "", "104.9911804", "", "12", 9},  // half the printable width
      /* 2 */ {" 123 ", "Bia \"B\"", "98.81834412", "Bia \"B\"", "123", 14},  // bars of 0123
      /* 3 */ {"12", std::string(200, 'M'), "-71.37565613", std::string(200, 'M'), "12", 9},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    fakes::Bancada bancada;
    EXPECT_TRUE(ImprimeCarteirinha(bancada.plataforma, Tipo(3), c.codigo, c.nome)) << "caso " << i;
    const Linhas& log = bancada.impressoras.chamadas;
    const Linhas inicio{"ScaleMode 6", "CurrentY 29", "FontName Arial", "FontSize 11", "ScaleWidth",
                        "TextWidth " + c.impressoNome,
                        // The bars and the code must fit the printable width.
                        "TextWidth " + c.impressoCodigo, "ScaleMode 1", "ScaleWidth", "ScaleMode 6",
                        "CurrentX " + c.currentX, "Print \"" + c.impressoNome + "\"", "ScaleMode 1",
                        "FillStyle?", "FillStyle 0", "DrawWidth 1"};
    const Linhas fim{"FillStyle 1",
                     "ScaleMode 6",
                     "CurrentY 45",
                     "CurrentX 37",
                     "Print \"" + c.impressoCodigo + "\"",
                     "EndDoc"};
    ASSERT_EQ(log.size(), inicio.size() + c.barras + fim.size()) << "caso " << i;
    EXPECT_EQ(Linhas(log.begin(), log.begin() + 16), inicio) << "caso " << i;
    EXPECT_EQ(Linhas(log.end() - 6, log.end()), fim) << "caso " << i;
    if (c.codigo == "12") {
      EXPECT_EQ(Linhas(log.begin() + 16, log.end() - 6), Barras12()) << "caso " << i;
    }
    EXPECT_EQ(bancada.impressoras.documentos.size(), 1u);
  }
}

// Bars or a code text that would run past the printable width are refused before anything is
// printed: a scanner would read the bars cut at the edge as a shorter code. The fake measures
// 100 twips a character unless told; the code's text starts 37 mm (2097.9 twips) in.
TEST_F(Carteirinha, LaserRecusaOQueSaiDaPagina) {
  struct Caso {
    double pagina, caractere;  // twips
    std::string codigo;
    bool cabe;
  };
  const std::vector<Caso> casos{
      /* 0 */ {11906, 100, std::string(76, '1'), true},  // the last bar ends at 11900.34
      /* 1 */ {11906, 100, std::string(78, '1'), false},
      /* 2 */ {11906, 100, std::string(80, '1'), false},
      /* 3 */ {11906, 200, std::string(40, '2'), true},  // the text ends at 10097.9
      /* 4 */ {11906, 250, std::string(40, '2'), false},
      /* 5 */ {2300, 100, "12", true},  // a label's page: bars to 2206.34, text to 2297.9
      /* 6 */ {2290, 100, "12", false},
      /* 7 */ {2200, 0, "12", false},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    fakes::Bancada bancada;
    bancada.impressoras.larguraTwips = c.pagina;
    bancada.impressoras.larguraCaractereTwips = c.caractere;
    EXPECT_EQ(ImprimeCarteirinha(bancada.plataforma, Tipo(3), c.codigo, "ANA"), c.cabe)
        << "caso " << i;
    const Linhas& log = bancada.impressoras.chamadas;
    const auto conta = [&log](const char* inicio) {
      return std::count_if(log.begin(), log.end(),
                           [inicio](const std::string& l) { return l.rfind(inicio, 0) == 0; });
    };
    EXPECT_EQ(bancada.impressoras.documentos.size(), c.cabe ? 1u : 0u) << "caso " << i;
    EXPECT_EQ(conta("Print"), c.cabe ? 2 : 0) << "caso " << i;
    EXPECT_EQ(conta("Line") > 0, c.cabe) << "caso " << i;
    EXPECT_EQ(conta("KillDoc"), 0) << "caso " << i;  // nothing was begun
    EXPECT_FALSE(bancada.impressoras.temAberto) << "caso " << i;
    EXPECT_TRUE(bancada.operador.textos.empty()) << "caso " << i;
    EXPECT_EQ(bancada.cursor.forma, Cursor::Forma::Padrao) << "caso " << i;
  }
}

TEST_F(Carteirinha, TipoSemDispositivo) {
  for (int tipo : {4, -1, 32767}) {
    fakes::Bancada bancada;
    EXPECT_TRUE(ImprimeCarteirinha(bancada.plataforma, Tipo(tipo), "12", "ANA")) << tipo;
    EXPECT_EQ(bancada.diario, Linhas({"MousePointer ocupado", "MousePointer padrao"})) << tipo;
  }
}

// Whatever fails, the card ends quietly with False: no message, the pointer back, no document
// left open on the printer and the port closed.
TEST_F(Carteirinha, FalhaNaoDeixaMeioCartao) {
  struct Caso {
    int tipo;
    std::string falharEm;  // printer or port call that fails
    int vez;
    std::string codigo;
    bool descarta;  // the begun document is discarded
  };
  const std::vector<Caso> casos{
      /* 0 */ {0, "Print", 1, "12", true},
      /* 1 */ {0, "Print", 8, "12", true},
      /* 2 */ {1, "EndDoc", 1, "12", true},
      /* 3 */ {3, "ScaleMode", 1, "12", false},  // nothing printed yet
      /* 4 */ {3, "TextWidth", 1, "12", false},
      /* 5 */ {3, "Line", 3, "12", true},
      /* 6 */ {3, "Print", 2, "12", true},
      /* 7 */ {3, "", 1, std::string(300, '7'), false},  // bars past the 16-bit page limit
      /* 8 */ {2, "paralela Open", 1, "12", false},
      /* 9 */ {2, "paralela Write", 3, "12", false},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    fakes::Bancada bancada;
    if (c.tipo < 2) bancada.impressoras.brutas = {"Padrao"};
    bancada.impressoras.falharEm = c.falharEm;
    bancada.impressoras.falharNaVez = c.vez;
    bancada.paralela.falharEm = c.falharEm;
    bancada.paralela.falharNaVez = c.vez;
    EXPECT_FALSE(ImprimeCarteirinha(bancada.plataforma, Tipo(c.tipo), c.codigo, "ANA"))
        << "caso " << i;
    EXPECT_TRUE(bancada.operador.textos.empty()) << "caso " << i;
    EXPECT_EQ(bancada.diario.back(), "MousePointer padrao") << "caso " << i;
    EXPECT_TRUE(bancada.impressoras.documentos.empty()) << "caso " << i;
    EXPECT_FALSE(bancada.impressoras.temAberto) << "caso " << i;
    const auto& imp = bancada.impressoras.chamadas;
    EXPECT_EQ(std::count(imp.begin(), imp.end(), "KillDoc"), c.descarta ? 1 : 0) << "caso " << i;
    EXPECT_FALSE(bancada.paralela.aberta) << "caso " << i;
    if (c.tipo == 3 && c.falharEm.empty()) {
      EXPECT_EQ(std::count_if(imp.begin(), imp.end(),
                              [](const std::string& l) { return l.rfind("Line", 0) == 0; }),
                0);
    }
  }
}

TEST_F(Carteirinha, DepoisDaFalhaPplaAbreDeNovo) {
  b.paralela.falharEm = "paralela Write";
  EXPECT_FALSE(Imprime(2, "12", "ANA"));
  EXPECT_FALSE(b.paralela.aberta);
  b.paralela.falharEm.clear();
  b.paralela.escrito.clear();
  EXPECT_TRUE(Imprime(2, "12", "ANA"));
  EXPECT_EQ(b.paralela.aberturas, 2);
  EXPECT_EQ(b.paralela.escrito, kPplaAna12);
  ConfereCursor();
}

}  // namespace
}  // namespace quorvelt
