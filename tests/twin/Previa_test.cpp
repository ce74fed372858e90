// The twin's reading of each device language, checked against what the commands say: where a
// field's ink starts, how far apart lines are fed, what is refused, and the order of things.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "jobs/Carteirinha.h"
#include "jobs/Cheque.h"
#include "settings/Retrato.h"
#include "text/Extenso.h"
#include "twin/preview/Previa.h"

namespace quorvelt::previa {
namespace {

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

}  // namespace
}  // namespace quorvelt::previa
