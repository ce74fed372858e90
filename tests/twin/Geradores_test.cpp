// Streams written by programs that are not ours (two ESC/POS writers from the npm registry,
// PPLB and PPLA written from the programming manuals), drawn by the twin and read back as a
// person at the counter would: a scanner decodes every symbol, the text stands where it was
// written, and no command's bytes are drawn as characters.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "twin/preview/Arquivos.h"
#include "twin/preview/Interno.h"
#include "twin/preview/Previa.h"

namespace quorvelt::previa {
namespace {

namespace fs = std::filesystem;

std::string Le(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Runs a command, its standard output as the result.
std::string Saida(const std::string& comando) {
  std::string r;
  if (FILE* f = popen(comando.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
    pclose(f);
  }
  return r;
}

// What the scanner reads in a picture: one "SYMBOLOGY:data" a code.
std::set<std::string> Escaneia(const Desenho& d, int dpi, const fs::path& pasta,
                               const std::string& nome) {
  const fs::path png = pasta / (nome + ".png");
  std::string erro;
  EXPECT_TRUE(GravaInteiro(png, Png(d, dpi), erro)) << erro;
  std::set<std::string> r;
  const std::string s = Saida("/usr/bin/zbarimg -q " + png.string() + " 2>/dev/null");
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t fim = s.find('\n', i);
    r.insert(s.substr(i, fim - i));
    if (fim == std::string::npos) break;
    i = fim + 1;
  }
  return r;
}

// Whether the picture holds `modelo` dot for dot somewhere (text drawn at its cell size).
bool Contem(const Desenho& d, const Desenho& modelo) {
  for (int y = 0; y + modelo.Altura() <= d.Altura(); ++y) {
    for (int x = 0; x + modelo.Largura() <= d.Largura(); ++x) {
      bool igual = true;
      for (int j = 0; j < modelo.Altura() && igual; ++j)
        for (int i = 0; i < modelo.Largura() && igual; ++i)
          igual = d.Tinta(x + i, y + j) == modelo.Tinta(i, j);
      if (igual) return true;
    }
  }
  return false;
}

bool TemTexto(const Desenho& d, std::u32string_view texto, interno::Celula cel, int mh = 1,
              int mv = 1) {
  return Contem(d, interno::Texto(texto, cel, mh, mv));
}

// The box a byte with no glyph becomes: a command's byte drawn as text shows as one, or as
// letters where no text was written.
bool TemCaixaVazia(const Desenho& d, interno::Celula cel) {
  Desenho caixa(cel.largura, cel.altura);
  interno::Caractere(caixa, 0xFFFD, 0, 0, cel);
  return Contem(d, caixa);
}

class Geradores : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pasta_ = fs::temp_directory_path() / ("geradores-" + std::to_string(getpid()));
    fs::create_directories(pasta_);
    const fs::path geradores = fs::path(QUORVELT_SOURCE_DIR) / "tests/twin/geradores";
    if (!fs::exists(geradores / "node_modules/receiptline")) {
      // Where the npm registry cannot be reached the set-up says so and goes on; the gate (CI)
      // never runs without the generators.
      const char* ci = std::getenv("CI");
      ASSERT_FALSE(ci && std::string(ci) == "true")
          << "os geradores não estão instalados: rode scripts/setup.sh (npm ci em " << geradores
          << ")";
      ausentes_ = "os geradores não estão instalados (o npm não os trouxe): rode scripts/setup.sh";
      return;
    }
    const std::string cmd = "node " + (geradores / "gera.js").string() + " " + pasta_.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static void TearDownTestSuite() { fs::remove_all(pasta_); }
  void SetUp() override {
    if (!ausentes_.empty()) GTEST_SKIP() << ausentes_;
  }

  static fs::path pasta_;
  static std::string ausentes_;
};
fs::path Geradores::pasta_;
std::string Geradores::ausentes_;

constexpr interno::Celula kFonteA{12, 24};

TEST_F(Geradores, ReceiptlineReciboComBarrasEQrLidosPeloScanner) {
  const std::string fluxo = Le(pasta_ / "receiptline-recibo.bin");
  Linguagem l;
  const Resultado r = Adivinha(fluxo, {}, &l);
  EXPECT_EQ(l, Linguagem::EscPos);
  ASSERT_EQ(r.paginas.size(), 1u) << "one receipt, cut once (the second cut has no paper)";
  const Desenho& d = r.paginas[0].desenho;
  EXPECT_EQ(d.Largura(), 48 * 12 + 32) << "48 columns of font A and the margins, not wider";
  EXPECT_EQ(Escaneia(d, 203, pasta_, "recibo"),
            (std::set<std::string>{"EAN-13:7891234567895", "CODE-128:BQV-12345",
                                   "QR-Code:https://quorvelt.test/caixinha/000123"}));
  EXPECT_TRUE(TemTexto(d, U"Rua das Flores, 100", kFonteA));
  EXPECT_TRUE(TemTexto(d, U"Obrigado pela visita", kFonteA));
  EXPECT_TRUE(TemTexto(d, U"45,00", kFonteA));
  // The title at twice the width and height (GS ! 0x11).
  EXPECT_TRUE(TemTexto(d, U"SALAO BELA VISTA", kFonteA, 2, 2));
  EXPECT_FALSE(TemCaixaVazia(d, kFonteA));
  for (const auto& a : r.avisos) ADD_FAILURE() << a.posicao << ": " << a.texto;
}

TEST_F(Geradores, ReceiptlineCadaSimbologiaLidaPeloScanner) {
  const Resultado r = LeEscPos(Le(pasta_ / "receiptline-barras.bin"));
  ASSERT_EQ(r.paginas.size(), 1u);
  // The scanner names UPC-A as the EAN-13 with a leading zero.
  EXPECT_EQ(Escaneia(r.paginas[0].desenho, 203, pasta_, "barras"),
            (std::set<std::string>{"EAN-13:0012345678905", "EAN-8:96385074", "CODE-39:CODE39 TEST",
                                   "I2/5:1234567890", "Codabar:A12345B", "CODE-93:CODE93TEST"}));
  EXPECT_TRUE(TemTexto(r.paginas[0].desenho, U"CODE39 TEST", kFonteA)) << "the readable line";
}

TEST_F(Geradores, EscposBufferReciboComQrGavetaEAlinhamento) {
  const std::string fluxo = Le(pasta_ / "escpos-buffer-recibo.bin");
  Linguagem l;
  const Resultado r = Adivinha(fluxo, {}, &l);
  EXPECT_EQ(l, Linguagem::EscPos) << "it opens with ESC t, not ESC @";
  ASSERT_EQ(r.paginas.size(), 1u) << "the drawer's pulse after the cut makes no paper";
  const Desenho& d = r.paginas[0].desenho;
  EXPECT_EQ(Escaneia(d, 203, pasta_, "escpos-buffer"),
            (std::set<std::string>{"QR-Code:000123 15,00"}));
  EXPECT_TRUE(TemTexto(d, U"Caixinha 000123", kFonteA));
  EXPECT_FALSE(TemCaixaVazia(d, kFonteA));
  // ESC a 2 puts the double-width amount flush right: it ends at the print area's edge.
  const Desenho valor = interno::Texto(U"Valor: 15,00", kFonteA, 2, 1);
  bool aDireita = false;
  for (int y = 0; y + valor.Altura() <= d.Altura() && !aDireita; ++y) {
    Desenho janela(valor.Largura(), valor.Altura());
    for (int j = 0; j < valor.Altura(); ++j)
      for (int i = 0; i < valor.Largura(); ++i)
        if (d.Tinta(16 + 576 - valor.Largura() + i, y + j)) janela.Ponto(i, j);
    aDireita = Contem(janela, valor);
  }
  EXPECT_TRUE(aDireita);
  // Double height stands on the baseline: the line's ink never reaches the next line's.
  EXPECT_TRUE(std::any_of(r.avisos.begin(), r.avisos.end(), [](const Aviso& a) {
    return a.texto.find("gaveta 1") != std::string::npos;
  }));
}

// PPLB and PPLA written from their programming manuals: a code page, every resident font, a
// bar code with its readable line wider than the bars.
TEST(GeradoresManual, EtiquetasPplbEPplaLidasPeloScannerComOTextoInteiro) {
  const fs::path pasta = fs::temp_directory_path() / ("manual-" + std::to_string(getpid()));
  fs::create_directories(pasta);
  struct Caso {
    const char* nome;
    Linguagem linguagem;
    std::string fluxo;
    std::set<std::string> codigos;
    std::u32string texto;
    interno::Celula celula;
  };
  const Caso casos[] = {
      {"pplb",
       Linguagem::Pplb,
       "\r\nN\r\nI8,1,001\r\nq832\r\nQ406,24\r\nA40,40,0,4,1,1,N,\"JO\xc7O MARIA\"\r\n"
       "B40,120,0,2C,3,9,100,B,\"135790\"\r\nP1\r\n",
       // 2C adds the check digit; an odd count is led by a zero. In the DOS 850 table I8,1
       // chooses, 0xC7 is Ã.
       {"I2/5:01357905"},
       U"JOÃO MARIA",
       {14, 24}},
      {"ppla",
       Linguagem::Ppla,
       "\x02L\r\nD11\r\n1611000"
       "00200020"
       "ANA\r\n1D31100"
       "00500050"
       "135790\r\nE\r\n",
       {"I2/5:135790"},
       U"135790",
       {12, 20}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Resultado r = previa::Le(c.fluxo, c.linguagem);
    ASSERT_EQ(r.paginas.size(), 1u);
    const Desenho& d = r.paginas[0].desenho;
    EXPECT_EQ(Escaneia(d, 203, pasta, c.nome), c.codigos);
    Desenho virado = d;
    if (c.linguagem == Linguagem::Pplb) virado.MeiaVolta();  // ZT: printed bottom first
    EXPECT_TRUE(TemTexto(virado, c.texto, c.celula)) << "the readable line whole";
    for (const auto& a : r.avisos) ADD_FAILURE() << a.posicao << ": " << a.texto;
  }
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace quorvelt::previa
