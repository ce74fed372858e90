// The twin's reading of each device language, checked against what the commands say: where a
// field's ink starts, how far apart lines are fed, what is refused, and the order of things.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "jobs/Carteirinha.h"
#include "jobs/Cheque.h"
#include "jobs/LinhasCaixinha.h"
#include "settings/Retrato.h"
#include "text/Extenso.h"
#include "twin/preview/Previa.h"

namespace quorvelt::previa {
namespace {

using namespace std::string_literals;

// The first inked dot (left, top) inside a window of the picture; -1 when there is none.
struct Canto {
  int x = -1, y = -1;
};
Canto TintaEm(const Desenho& d, int x0, int y0, int x1, int y1) {
  Canto c;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!d.Tinta(x, y)) continue;
      if (c.y < 0) c.y = y;
      if (c.x < 0 || x < c.x) c.x = x;
    }
  }
  return c;
}

// The rows of a picture that hold ink, as bands of consecutive rows: each band's first row.
std::vector<int> Faixas(const Desenho& d) {
  std::vector<int> topos;
  bool antes = false;
  for (int y = 0; y < d.Altura(); ++y) {
    const bool agora = d.TemTinta(0, y, d.Largura(), 1);
    if (agora && !antes) topos.push_back(y);
    antes = agora;
  }
  return topos;
}

std::string Junta(const std::vector<std::string>& linhas, const std::string& fim) {
  std::string r;
  for (const auto& l : linhas) r += l + fim;
  return r;
}

bool Avisou(const Resultado& r, const std::string& trecho, std::size_t posicao) {
  return std::any_of(r.avisos.begin(), r.avisos.end(), [&](const Aviso& a) {
    return a.posicao == posicao && a.texto.find(trecho) != std::string::npos;
  });
}

TEST(PreviaCartao, NomeDoPplbComecaOndeOComandoOPoe) {
  struct Caso {
    bool modelo2;
    int y;  // the A command's y
  };
  for (const Caso c : {Caso{false, 203}, Caso{true, 263}}) {
    SCOPED_TRACE(c.modelo2 ? "modelo 2" : "modelo 1");
    // A raw folder printer ends every printed line with CR LF.
    const Resultado r = LePplb(Junta(LinhasPplb(c.modelo2, "000123", "Ana Maria"), "\r\n"));
    ASSERT_EQ(r.paginas.size(), 1u);
    const Desenho& d = r.paginas[0].desenho;
    EXPECT_EQ(d.Largura(), 832);
    EXPECT_EQ(d.Altura(), 406) << "Q406";
    // The name is the only ink left of the bars' column (x 304) and above them.
    const Canto nome = TintaEm(d, 0, 0, 300, c.y + 40);
    EXPECT_NEAR(nome.x, 122, 2);
    EXPECT_NEAR(nome.y, c.y, 2);
    // The bars start at their own x, lower down.
    const Canto barras = TintaEm(d, 300, c.y + 40, d.Largura(), d.Altura());
    EXPECT_NEAR(barras.x, 304, 1);
  }
}

TEST(PreviaCartao, BarrasDoPplbTemAsLargurasDoComando) {
  const Resultado r = LePplb(Junta(LinhasPplb(false, "000123", "Ana Maria"), "\r\n"));
  ASSERT_EQ(r.paginas.size(), 1u);
  const Desenho& d = r.paginas[0].desenho;
  // Across the middle of the bars (y 260 to 342): narrow 3 dots, wide 9, bar first.
  std::vector<int> larguras;
  bool tinta = false;
  int corrida = 0;
  for (int x = 304; x < d.Largura(); ++x) {
    const bool t = d.Tinta(x, 300);
    if (t != tinta && corrida > 0) {
      larguras.push_back(corrida);
      corrida = 0;
    }
    tinta = t;
    ++corrida;
    if (!t && corrida > 20) break;
  }
  ASSERT_FALSE(larguras.empty());
  for (int w : larguras) EXPECT_TRUE(w == 3 || w == 9) << w;
  // Start (4 narrow), three pairs of digits (5 bars and 5 spaces each), stop (3).
  EXPECT_EQ(larguras.size(), 4u + 3 * 10 + 3);
}

TEST(PreviaCartao, NomeDoPplaNaColunaDoRegistro) {
  const Resultado r = LePpla(Junta(LinhasPpla("000125", "Carla Dias"), ""));
  ASSERT_EQ(r.paginas.size(), 1u);
  const Desenho& d = r.paginas[0].desenho;
  // Name at column 0030 (0.30 inch, 61 dots), row 0095; bars at column 0095 (193 dots), row
  // 0015: rows count up from the label's bottom, so the name is above the bars.
  const std::vector<int> faixas = Faixas(d);
  ASSERT_GE(faixas.size(), 2u);
  const Canto nome = TintaEm(d, 0, faixas[0], d.Largura(), faixas[1]);
  const Canto barras = TintaEm(d, 0, faixas[1], d.Largura(), d.Altura());
  EXPECT_NEAR(nome.x, 61, 2);
  EXPECT_NEAR(barras.x, 193, 2);
  // Row 0095 against row 0015, counted up from the bottom: the name is well above the bars.
  EXPECT_GT(barras.y - nome.y, 50);
  EXPECT_TRUE(r.avisos.empty()) << r.avisos[0].texto;
}

TEST(PreviaCartao, ZtImprimeAImagemDeCabecaParaBaixoDoZb) {
  const std::string campos = "Q200,20\r\nA100,50,0,3,1,1,N,\"AB\"\r\nP1\r\n";
  const Resultado zb = LePplb("N\r\nZB\r\n" + campos);
  const Resultado zt = LePplb("N\r\nZT\r\n" + campos);
  ASSERT_EQ(zb.paginas.size(), 1u);
  ASSERT_EQ(zt.paginas.size(), 1u);
  const Desenho& a = zb.paginas[0].desenho;
  const Desenho& b = zt.paginas[0].desenho;
  EXPECT_TRUE(a.TemTinta(100, 50, 24, 20));
  EXPECT_FALSE(b.TemTinta(100, 50, 24, 20));
  for (int y = 0; y < a.Altura(); y += 3) {
    for (int x = 0; x < a.Largura(); x += 3)
      ASSERT_EQ(a.Tinta(x, y), b.Tinta(a.Largura() - 1 - x, a.Altura() - 1 - y)) << x << "," << y;
  }
}

TEST(PreviaCheque, LinhasEspacadasComoDizemOsEsc3) {
  DataHora hoje;
  hoje.ano = 2024;
  hoje.mes = 3;
  hoje.dia = 7;
  const std::vector<std::string> pecas =
      FluxoSerial(LeValor("1234.56"), "SALAO BELA VISTA LTDA", hoje, TabelaMeses(), Separadores{});
  std::string fluxo = Junta(pecas, "");
  // The spacings as the stream sets them: the first ESC 3 before the figures, the second
  // before the words.
  std::vector<int> espacos;
  for (std::size_t i = fluxo.find("\x1b"
                                  "3");
       i != std::string::npos; i = fluxo.find("\x1b"
                                              "3",
                                              i + 1))
    espacos.push_back(static_cast<unsigned char>(fluxo[i + 2]));
  ASSERT_EQ(espacos.size(), 2u);

  const Resultado r = LeEscPos(fluxo);
  ASSERT_EQ(r.paginas.size(), 1u) << "one leaf, ejected at the form feed";
  EXPECT_TRUE(r.avisos.empty()) << r.avisos[0].texto;
  const Desenho& d = r.paginas[0].desenho;
  EXPECT_EQ(d.Largura(), escpos::kFolhaLargura);
  const std::vector<int> faixas = Faixas(d);
  // Figures, words (two lines), payee, date: five rows of ink.
  ASSERT_EQ(faixas.size(), 5u);
  // Three line feeds after the figures at the first spacing, then two per line at the second
  // (a character's top may sit a grid row lower: '*' against a capital).
  EXPECT_NEAR(faixas[1] - faixas[0], 3 * espacos[0], 2);
  for (int k = 2; k < 5; ++k) EXPECT_NEAR(faixas[k] - faixas[k - 1], 2 * espacos[1], 2) << k;
  // The figures are at the right: 68 blanks and their field in the font ESC ! 1 selects.
  const Canto figura = TintaEm(d, 0, faixas[0], d.Largura(), faixas[1]);
  EXPECT_GE(figura.x, 68 * escpos::kPassoFonteB);
}

TEST(PreviaTexto, CadaLinhaNaSuaFaixaECortaNoAvancoDePagina) {
  const Resultado r = LeTexto("Linha um\r\n\r\nLinha tres\r\n\fOutra tira\r\n");
  ASSERT_EQ(r.paginas.size(), 2u);
  const std::vector<int> faixas = Faixas(r.paginas[0].desenho);
  ASSERT_EQ(faixas.size(), 2u);
  EXPECT_NEAR(faixas[1] - faixas[0], 2 * texto::kEntreLinhas, 2);
  // A 40-column slip printer's width for short lines.
  EXPECT_EQ(r.paginas[0].desenho.Largura(), 2 * texto::kMargem + 36 * texto::kPasso);
}

TEST(PreviaTexto, PedidoDeEstadoNaoEDesenhado) {
  for (const std::string pedido : {"\x10\x04\x01", "\x10\x04\x04", "\x10\x05\x02"}) {
    const Resultado r = LeTexto(pedido + "Texto\r\n");
    EXPECT_TRUE(r.avisos.empty()) << r.avisos[0].texto;
    ASSERT_EQ(r.paginas.size(), 1u);
    EXPECT_EQ(TintaEm(r.paginas[0].desenho, 0, 0, 400, 200).x, texto::kMargem);
  }
}

TEST(PreviaTexto, CapturaQueIniciaUmaImpressoraEscPosContinuaNela) {
  const std::string tira = "Caixinha\r\n";
  const Resultado r = LeTexto(tira +
                              "\x1b@\x1b"
                              "3\x12"
                              "CHEQUE\n\f");
  ASSERT_EQ(r.paginas.size(), 2u);
  EXPECT_EQ(r.paginas[0].pontosPorPolegada, 180);
  EXPECT_EQ(r.paginas[1].pontosPorPolegada, escpos::kPontosPorPolegada);
  EXPECT_TRUE(r.avisos.empty());
}

TEST(PreviaAvisos, ComandoDesconhecidoENomeadoComSuaPosicaoENaoParaODesenho) {
  struct Caso {
    Linguagem linguagem;
    std::string bytes;
    std::string nome;
    std::size_t posicao;
  };
  const Caso casos[] = {
      {Linguagem::Pplb, "N\r\nQ100,10\r\nWXYZ\r\nA10,10,0,1,1,1,N,\"A\"\r\nP1\r\n", "WXYZ", 12},
      {Linguagem::EscPos, "\x1b@\x1bzABC\n\f", "ESC 'z'", 2},
      {Linguagem::EscPos, "\x1b@A\x1dQ\n", "GS 'Q'", 3},
      {Linguagem::Ppla, "\x02L\r\nD11\r\nW5\r\n121100000100010A\r\nE\r\n", "W5", 9},
      {Linguagem::Ppla, "\x02Z\r\n\x02L\r\n121100000100010A\r\nE\r\n", "STX 'Z'", 0},
      {Linguagem::Texto, "abc\x1bqdef\n", "ESC 'q'", 3},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Resultado r = Le(c.bytes, c.linguagem);
    EXPECT_TRUE(Avisou(r, c.nome, c.posicao));
    ASSERT_EQ(r.paginas.size(), 1u);
    const Desenho& d = r.paginas[0].desenho;
    EXPECT_TRUE(d.TemTinta(0, 0, d.Largura(), d.Altura())) << "the rest is still drawn";
  }
}

TEST(PreviaAvisos, FluxoHostilRecusadoOuCortadoDentroDosLimites) {
  const std::string grande(1 << 20, 'X');
  constexpr std::size_t kAteOLimite = ~std::size_t{0};
  struct Caso {
    const char* nome;
    Linguagem linguagem;
    std::string bytes;
    std::string aviso;
    std::size_t paginas;
  };
  const Caso casos[] = {
      {"etiqueta de um milhão de pontos", Linguagem::Pplb, "N\r\nQ1000000,20\r\nP1\r\n",
       "cortado em 12000", 1},
      {"multiplicadores enormes", Linguagem::Pplb,
       "N\r\nQ100,20\r\nA0,0,0,4,99,99,N,\"X\"\r\nP1\r\n", "multiplicador horizontal", 1},
      {"campo de 1 MB", Linguagem::Pplb,
       "N\r\nQ100,20\r\nA0,0,0,5,8,9,N,\"" + grande + "\"\r\nP1\r\n", "cortado", 1},
      {"milhares de etiquetas", Linguagem::Pplb, "N\r\nP99999999\r\n", "quantidade", 0},
      {"código de barras de 1 MB", Linguagem::Pplb,
       "N\r\nQ100,20\r\nB0,0,0,2,10,30,100,B,\"" + std::string(1 << 20, '7') + "\"\r\nP1\r\n",
       "comprido demais", 1},
      {"registro PPLA de 1 MB", Linguagem::Ppla,
       "\x02L\r\n19ZZ006"
       "00000000" +
           grande + "\r\nE\r\n",
       "multiplicador", 1},
      {"fonte 9 em tamanho inexistente", Linguagem::Ppla,
       "\x02L\r\n1900999"
       "00100010AB\r\nE\r\n",
       "fonte 9", 1},
      {"espaço de linha que passa da folha", Linguagem::EscPos,
       "\x1b@\x1b"
       "c0\x04" +
           std::string(100, '\n') +
           "\x1b"
           "3\xff" +
           std::string(200, '\n') + "X\f",
       "fim da folha", 1},
      // The slip printer prints it all, 36 columns a line: as far as the stream's budget goes.
      {"linha de 1 MB", Linguagem::Texto, grande + "\n", "passa das 36 colunas", kAteOLimite},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Resultado r = Le(c.bytes, c.linguagem);
    EXPECT_TRUE(std::any_of(r.avisos.begin(), r.avisos.end(), [&](const Aviso& a) {
      return a.texto.find(c.aviso) != std::string::npos;
    })) << (r.avisos.empty() ? "(nenhum aviso)" : r.avisos[0].texto);
    if (c.paginas == kAteOLimite) {
      EXPECT_LE(r.pontosDesenhados, kPontosPorFluxo);
      EXPECT_TRUE(std::any_of(r.avisos.begin(), r.avisos.end(), [](const Aviso& a) {
        return a.texto.find("o resto não é desenhado") != std::string::npos;
      }));
    } else {
      ASSERT_EQ(r.paginas.size(), c.paginas);
    }
    for (const auto& p : r.paginas) {
      EXPECT_LE(p.desenho.Largura(), kLadoMaximo);
      EXPECT_LE(p.desenho.Altura(), kLadoMaximo);
    }
  }
}

TEST(PreviaAvisos, QuantidadeDeDesenhosLimitada) {
  std::string muitas = "N\r\nQ50,10\r\nA0,0,0,1,1,1,N,\"A\"\r\n";
  for (int i = 0; i < kPaginasMaximas + 10; ++i) muitas += "P1\r\n";
  const Resultado r = LePplb(muitas);
  EXPECT_EQ(r.paginas.size(), static_cast<std::size_t>(kPaginasMaximas));
  EXPECT_FALSE(r.avisos.empty());
}

TEST(PreviaLinguagem, ReconhecidaPelosBytes) {
  struct Caso {
    std::string bytes;
    Linguagem esperada;
  };
  const Caso casos[] = {
      {"\x02KI7\x01\r\n\x02L\r\n", Linguagem::Ppla},
      {"\x1b@\x1b"
       "3\x14",
       Linguagem::EscPos},
      {"\r\nN\r\nQ406,20\r\n", Linguagem::Pplb},
      {"\r\n\r\nA122,203,0,4,1,1,N,\"x\"\r\n", Linguagem::Pplb},
      {"Sal\xe3o Bela Vista   001\r\n", Linguagem::Texto},
      {"Nome\r\n", Linguagem::Texto},
      {"", Linguagem::Texto},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Reconhece(c.bytes), c.esperada) << c.bytes;
  }
  for (Linguagem l : {Linguagem::EscPos, Linguagem::Pplb, Linguagem::Ppla, Linguagem::Texto})
    EXPECT_EQ(LinguagemChamada(NomeDaLinguagem(l)), l);
  EXPECT_FALSE(LinguagemChamada("zpl"));
}

bool Iguais(const Desenho& a, const Desenho& b) {
  if (a.Largura() != b.Largura() || a.Altura() != b.Altura()) return false;
  for (int y = 0; y < a.Altura(); ++y)
    for (int x = 0; x < a.Largura(); ++x)
      if (a.Tinta(x, y) != b.Tinta(x, y)) return false;
  return true;
}

// The one picture of an ESC/POS stream.
Desenho Unico(const std::string& fluxo) {
  const Resultado r = LeEscPos(fluxo);
  EXPECT_EQ(r.paginas.size(), 1u);
  return r.paginas.empty() ? Desenho() : r.paginas[0].desenho;
}

TEST(PreviaEscPos, CadaTabelaDeCaracteresDesenhaOsMesmosGlifosDoTexto) {
  struct Caso {
    int n;  // ESC t n
    const char* tabela;
    std::string bytes;    // the text in that table
    std::string windows;  // the same text in Windows-1252 (ESC t 16)
  };
  const Caso casos[] = {
      {0, "437", "\x80\x87\x90\x82\xa0\x83\x88\x93\x9a\x81\x85\xa2\xa1\xa3",
       "\xc7\xe7\xc9\xe9\xe1\xe2\xea\xf4\xdc\xfc\xe0\xf3\xed\xfa"},
      {2, "850",
       "\x80\x87\x90\x82\xb5\xa0\xc7\xc6\xe5\xe4\xb6\x83\xd2\x88\xe2\x93\x9a\x81\xb7\x85\xe0\xa2"
       "\xd6\xa1\xe9\xa3",
       "\xc7\xe7\xc9\xe9\xc1\xe1\xc3\xe3\xd5\xf5\xc2\xe2\xca\xea\xd4\xf4\xdc\xfc\xc0\xe0\xd3\xf3"
       "\xcd\xed\xda\xfa"},
      {19, "858", "\xc7\xc6\xe5\xe4\xd5", "\xc3\xe3\xd5\xf5\x80"},  // 0xD5 is the euro there
      {3, "860",
       "\x80\x87\x90\x82\x86\xa0\x8e\x84\x99\x94\x8f\x83\x89\x88\x8c\x93\x9a\x81\x91\x85\x9f\xa2"
       "\x8b\xa1\x96\xa3",
       "\xc7\xe7\xc9\xe9\xc1\xe1\xc3\xe3\xd5\xf5\xc2\xe2\xca\xea\xd4\xf4\xdc\xfc\xc0\xe0\xd3\xf3"
       "\xcd\xed\xda\xfa"},
      {4, "863", "\x80\x87\x90\x82\x84\x83\x92\x88\x99\x93\x9a\x81\x8e\x85\xa2\xa3",
       "\xc7\xe7\xc9\xe9\xc2\xe2\xca\xea\xd4\xf4\xdc\xfc\xc0\xe0\xf3\xfa"},
      {5, "865", "\x80\x87\x90\x82\xa0\x83\x88\x93\x9a\x81\x85\xa2\xa1\xa3",
       "\xc7\xe7\xc9\xe9\xe1\xe2\xea\xf4\xdc\xfc\xe0\xf3\xed\xfa"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    const Desenho na =
        Unico("\x1b@\x1bt" + std::string(1, static_cast<char>(c.n)) + c.bytes + "\n");
    const Desenho windows = Unico("\x1b@\x1bt\x10" + c.windows + "\n");
    EXPECT_TRUE(Iguais(na, windows));
    EXPECT_TRUE(na.TemTinta(0, 0, na.Largura(), na.Altura()));
  }
  // Without ESC t the printer's table is 437: the Windows bytes of "JOÃO" print a box line
  // where the Ã was meant, as 437 and 850 both have it at 0xC3.
  const Desenho padrao = Unico("\x1b@JO\xc3O\n");
  EXPECT_FALSE(Iguais(padrao, Unico("\x1b@\x1bt\x10JO\xc3O\n")));
  EXPECT_TRUE(Iguais(padrao, Unico("\x1b@\x1bt\x02JO\xc3O\n")));
}

TEST(PreviaEscPos, TextoAltoFicaNaLinhaDeBaseENaoInvadeAProxima) {
  // Double height (ESC ! 0x10) beside normal text: both end on the same row, and the next
  // line starts below the tall one.
  const Desenho d = Unico(
      "\x1b@\x1b"
      "3"
      "\x00"
      "A\x1b!\x10"
      "B\x1b!\x00"
      "C\nD\n"s);
  // The line is 48 dots tall: the short letter stands in its lower half, on the baseline.
  const Canto a = TintaEm(d, 16, 0, 28, 48), b = TintaEm(d, 28, 0, 40, 48);
  EXPECT_GE(a.y, 24);
  EXPECT_LT(b.y, 24) << "the tall letter rises above the short one";
  EXPECT_LT(TintaEm(d, 16, 24, 28, 48).y, 48);
  const Canto proxima = TintaEm(d, 16, 48, 28, d.Altura());
  EXPECT_GE(proxima.y, 48) << "the next line after the tall one's 48 dots";
}

TEST(PreviaEscPos, ComandosDesconhecidosPuladosPeloTamanhoENomeadosUmaVez) {
  // An image kept in the printer (FS p), a page-mode area (ESC W, 10 bytes), a beep
  // (ESC ( A pL pH ...), a PDF417 (GS ( k) and an unknown ESC: none is drawn as text, each
  // named once however often it comes.
  const std::string fluxo =
      "\x1b@\x1cp\x01\x00\x1bW\x00\x00\x00\x00\x40\x02\x40\x02\x1b(A\x03\x00\x30\x31\x32"
      "\x1d(k\x04\x00\x30\x41\x41\x41\x1bz\x1bzOK\n"s;
  const Resultado r = LeEscPos(fluxo);
  ASSERT_EQ(r.paginas.size(), 1u);
  const Desenho& d = r.paginas[0].desenho;
  // Only "OK" is inked: two letters of font A from the print area's start.
  const Canto tinta = TintaEm(d, 0, 0, d.Largura(), d.Altura());
  EXPECT_NEAR(tinta.x, 16, 1);
  EXPECT_FALSE(d.TemTinta(16 + 24, 0, d.Largura() - 40, d.Altura()));
  EXPECT_EQ(
      std::count_if(r.avisos.begin(), r.avisos.end(),
                    [](const Aviso& a) { return a.texto.find("ESC 'z'") != std::string::npos; }),
      1);
  EXPECT_TRUE(Avisou(r, "FS p", 2));
  EXPECT_TRUE(Avisou(r, "PDF417", 24));
}

TEST(PreviaEscPos, ImagensDeColunasEDeLinhasNoLugarETamanhoDoComando) {
  // ESC * 33 (24 dots a column, full density) of 20 inked columns, then text beside it; GS v 0
  // of 2 bytes by 10 rows centred by ESC a 1.
  const std::string colunas = "\x1b*\x21\x14\x00"s + std::string(60, '\xff');
  const std::string raster =
      "\x1b"
      "a\x01\x1dv0\x00\x02\x00\x0a\x00"s +
      std::string(20, '\xff');
  const Desenho d = Unico(
      "\x1b@\x1b"
      "3\x00"s +
      colunas + "1\n" + raster);
  EXPECT_TRUE(d.TemTinta(16, 0, 20, 24));
  EXPECT_FALSE(d.TemTinta(16 + 20, 0, 1, 24)) << "the image's 20 columns, then the letter";
  EXPECT_TRUE(d.TemTinta(16 + 20, 0, 12, 24)) << "the 1 after it";
  const Canto r = TintaEm(d, 0, 24, d.Largura(), d.Altura());
  EXPECT_EQ(r.y, 24);
  EXPECT_EQ(r.x, 16 + (576 - 16) / 2) << "16 dots centred in the 576 of the print area";
  EXPECT_EQ(d.Altura(), 34);
}

TEST(PreviaEscPos, CorteTerminaOPapelEOLeitorDeFolhaEjetaNoAvanco) {
  // A receipt cut twice gives two pictures; nothing after the last cut gives none.
  EXPECT_EQ(LeEscPos("\x1b@UM\n\x1dV\x00"
                     "DOIS\n\x1dVB\x00\x1dVB\x00"s)
                .paginas.size(),
            2u);
  // The check leaf and then slips on the same serial port: the leaf in its own state (144 dots
  // an inch, ejected at the form feed), each slip on its own slip paper.
  const std::string fluxo = std::string("CAIXINHA 1\r\n\f") +
                            "\x1b@\x1b"
                            "c0\x04\x1b!\x01" +
                            "CHEQUE\n\f" + "CAIXINHA 2\r\nFIM\r\n\f";
  const Resultado r = LeTexto(fluxo);
  ASSERT_EQ(r.paginas.size(), 3u);
  EXPECT_EQ(r.paginas[0].pontosPorPolegada, 180);
  EXPECT_EQ(r.paginas[1].pontosPorPolegada, escpos::kPontosPorPolegada);
  EXPECT_EQ(r.paginas[1].desenho.Largura(), escpos::kFolhaLargura);
  EXPECT_EQ(r.paginas[2].pontosPorPolegada, 180);
  // The second slip's both lines are on it, in the slip's font (not the check's font B).
  EXPECT_EQ(Faixas(r.paginas[2].desenho).size(), 2u);
  EXPECT_EQ(TintaEm(r.paginas[2].desenho, 0, 0, 600, 200).x, texto::kMargem);
  EXPECT_TRUE(r.avisos.empty()) << r.avisos[0].texto;
}

TEST(PreviaTexto, TiraDeLargura36AvisaComLinhaEColunaEmVezDeAlargar) {
  const Resultado r = LeTexto("curta\r\n" + std::string(40, 'X') + "\r\n");
  ASSERT_EQ(r.paginas.size(), 1u);
  EXPECT_EQ(r.paginas[0].desenho.Largura(), 2 * texto::kMargem + 36 * texto::kPasso);
  EXPECT_TRUE(Avisou(r, "linha 2, coluna 37: passa das 36 colunas", 43));
  // The four left over print on a line of their own.
  EXPECT_EQ(Faixas(r.paginas[0].desenho).size(), 3u);
  // 40 columns where the slip printer has them.
  Opcoes o;
  o.colunasTira = 40;
  const Resultado quarenta = LeTexto(std::string(40, 'X') + "\r\n", o);
  EXPECT_TRUE(quarenta.avisos.empty());
  EXPECT_EQ(quarenta.paginas[0].desenho.Largura(), 2 * texto::kMargem + 40 * texto::kPasso);
}

TEST(PreviaTexto, LinhaDe255ColunasE400AvancosDaoDesenhosGravaveis) {
  const Resultado r = LeTexto(std::string(255, 'A') + std::string(400, '\n'));
  ASSERT_GE(r.paginas.size(), 1u);
  for (const auto& p : r.paginas) {
    ASSERT_FALSE(p.desenho.Vazio());
    EXPECT_EQ(Png(p.desenho, p.pontosPorPolegada).substr(1, 3), "PNG");
  }
}

TEST(PreviaLinguagem, CaixinhasDoComponenteComNomesQueParecemComandosSaoTiras) {
  for (const std::string salao : {"A1 Cabeleireiros", "S2 Studio", "LOJA BELA VISTA"}) {
    for (const bool epson : {true, false}) {
      SCOPED_TRACE(salao + (epson ? " (Epson)" : " (serial)"));
      const auto linhas =
          LinhasCaixinha(epson ? ModeloEpson() : ModeloSerial(), {salao, "000123", "15.00", "Ana"},
                         {"07/03/24", "10:11:12", ".", ","});
      ASSERT_TRUE(linhas);
      const std::string fluxo = Junta(*linhas, "\r\n");
      EXPECT_EQ(Reconhece(fluxo), Linguagem::Texto);
      Opcoes o;
      o.colunasTira = epson ? 36 : 40;
      Linguagem usada;
      const Resultado r = Adivinha(fluxo, o, &usada);
      EXPECT_EQ(usada, Linguagem::Texto);
      ASSERT_EQ(r.paginas.size(), 1u);
      // Every line of the slip on it, none run over.
      EXPECT_EQ(r.paginas[0].desenho.Altura(),
                2 * texto::kMargem + static_cast<int>(linhas->size()) * texto::kEntreLinhas);
      EXPECT_EQ(r.paginas[0].desenho.Largura(), 2 * texto::kMargem + o.colunasTira * texto::kPasso);
      EXPECT_TRUE(r.avisos.empty()) << r.avisos[0].texto;
    }
  }
  // A guess that draws nothing from printable text falls back to text, and says so.
  Linguagem usada;
  const Resultado r = Adivinha("N\r\nq832\r\nOi, tudo bem?\r\n", {}, &usada);
  EXPECT_EQ(usada, Linguagem::Texto);
  EXPECT_EQ(r.paginas.size(), 1u);
  EXPECT_TRUE(Avisou(r, "desenhado como texto", 0));
}

TEST(PreviaCartao, FontesDoPplaNoTamanhoDaTabelaDoManualELegendaInteira) {
  // Each font's cell at 203 dots an inch: width and spacing by height.
  const int larguras[] = {6, 9, 12, 16, 21, 21, 36, 20, 20};
  const int alturas[] = {7, 13, 18, 27, 36, 52, 64, 32, 28};
  for (int f = 0; f <= 8; ++f) {
    SCOPED_TRACE(f);
    const std::string registro = "1" + std::to_string(f) +
                                 "11000"
                                 "0010"
                                 "0010"
                                 "HHHH";
    const Resultado r = LePpla("\x02L\r\n" + registro + "\r\nE\r\n");
    ASSERT_EQ(r.paginas.size(), 1u);
    const Desenho& d = r.paginas[0].desenho;
    int x0 = d.Largura(), x1 = -1, y0 = d.Altura(), y1 = -1;
    for (int y = 0; y < d.Altura(); ++y)
      for (int x = 0; x < d.Largura(); ++x)
        if (d.Tinta(x, y))
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    // Four H's: three cells and the fourth's ink; the ink's height most of the cell's.
    EXPECT_NEAR(x1 - x0 + 1, 3 * larguras[f] + larguras[f] * 5 / 6, larguras[f] / 3 + 1);
    EXPECT_NEAR(y1 - y0 + 1, alturas[f] * 7 / 11, alturas[f] / 6 + 1);
  }
  // The readable line of a PPLA bar code is printed whole, wider than its bars.
  const Resultado r = LePpla(
      "\x02L\r\n1D11000"
      "0010"
      "0100"
      "135790\r\nE\r\n");
  ASSERT_EQ(r.paginas.size(), 1u);
  const Desenho& d = r.paginas[0].desenho;
  const Canto legenda = TintaEm(d, 0, d.Altura() - 40, d.Largura(), d.Altura());
  const Canto barras = TintaEm(d, 0, 0, d.Largura(), d.Altura() - 60);
  EXPECT_LT(legenda.x, barras.x) << "six characters of 12 dots, wider than the bars";
  EXPECT_NEAR(barras.x, 203, 2) << "the bars start at their column";
}

TEST(PreviaPng, AssinaturaETamanhoDoDesenho) {
  Desenho d(17, 5);
  d.Ponto(3, 2);
  const std::string png = Png(d, 203);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto u32 = [&](std::size_t i) {
    return (static_cast<unsigned char>(png[i]) << 24) |
           (static_cast<unsigned char>(png[i + 1]) << 16) |
           (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
  };
  EXPECT_EQ(u32(16), 17u);
  EXPECT_EQ(u32(20), 5u);
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  EXPECT_TRUE(Png(Desenho(), 203).empty());
}

// What a viewer reads: the IDAT chunks inflated by zlib (its header and checksum checked) give
// back every row of the picture, ink as a clear bit, after a filter byte of none. The sizes
// cross the deflater's windows (608 x 11 is 847 bytes, within a window's lookahead of 1 KB) and
// its checksum's blocks, and a width that leaves bits over in the last byte.
TEST(PreviaPng, OsPontosVoltamPeloZlib) {
  const struct {
    int largura, altura;
  } casos[] = {{1, 1}, {17, 5}, {608, 11}, {9, 300}, {608, 2284}, {2000, 700}};
  for (const auto& c : casos) {
    Desenho d(c.largura, c.altura);
    for (int k = 0; k < 40; ++k)
      d.Retangulo((k * 37) % c.largura, (k * 53) % c.altura, 1 + k % 23, 1 + k % 7);
    const std::string png = Png(d, 203);
    std::string idat;
    for (std::size_t i = 8; i + 12 <= png.size();) {
      const std::size_t n = (std::size_t{static_cast<unsigned char>(png[i])} << 24) |
                            (std::size_t{static_cast<unsigned char>(png[i + 1])} << 16) |
                            (std::size_t{static_cast<unsigned char>(png[i + 2])} << 8) |
                            static_cast<unsigned char>(png[i + 3]);
      if (png.compare(i + 4, 4, "IDAT") == 0) idat += png.substr(i + 8, n);
      i += 12 + n;
    }
    const std::size_t passo = d.Passo();
    std::string cru((1 + passo) * static_cast<std::size_t>(c.altura) + 1, '\x55');
    uLongf tamanho = cru.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(cru.data()), &tamanho,
                         reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
              Z_OK)
        << c.largura << " x " << c.altura;
    ASSERT_EQ(tamanho, cru.size() - 1) << c.largura << " x " << c.altura;
    for (int y = 0; y < c.altura; ++y) {
      const std::size_t inicio = (1 + passo) * static_cast<std::size_t>(y);
      ASSERT_EQ(cru[inicio], '\0') << "row " << y;
      for (std::size_t i = 0; i < passo; ++i)
        ASSERT_EQ(static_cast<unsigned char>(cru[inicio + 1 + i]),
                  static_cast<unsigned char>(~d.Linha(y)[i]))
            << c.largura << " x " << c.altura << ", row " << y << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace quorvelt::previa
