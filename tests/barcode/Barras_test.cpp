#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/CodificaBarras.h"
#include "barcode/DesenhaBarras.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

struct Codigo {
  std::string codigo;
  std::string elementos;
};

TEST(CodificaBarras, ElementosDosCodigos) {
  const std::vector<Codigo> casos{
      /* 0 */ {"12", "00001001000011100"},
      /* 1 */ {"123", "000001001010010111000010100"},  // padded to 0123
      /* 2 */ {"", "0000100"},                         // start and stop only
      /* 3 */ {"A1", "00000100101001100"},             // a letter reads as 0
      /* 4 */ {"01", "00000100101001100"},
      /* 5 */ {" 1", "00000100101001100"},  // so does a blank: no trimming here
      /* 6 */ {"é1", "00000100101001100"},  // one character, though two bytes
      /* 7 */ {"90", "00000010011100100"},
      /* 8 */ {"123456", "0000100100001110100100011001110000100"},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(CodificaBarras(casos[i].codigo), casos[i].elementos) << "caso " << i;
  }
}

TEST(CodificaBarras, ComprimentoSegueOCodigoPreenchido) {
  for (const std::string& c : std::vector<std::string>{"7", "1234567", std::string(6553, '5')}) {
    const std::size_t preenchido = c.size() + c.size() % 2;
    EXPECT_EQ(CodificaBarras(c).size(), 4 + 5 * preenchido + 3) << c.size();
  }
}

// The code 12 drawn at 32 x 35 mm: every bar spans 1984 to 2551.
TEST(DesenhaBarras, Codigo12ChamadaAChamada) {
  struct Linha {
    int x1;
    const char* x2;
  };
  const std::vector<Linha> barras{{1814, "1825.34"},  {1842, "1853.34"},  {1870, "1915.927"},
                                  {1933, "1944.34"},  {1987, "1998.34"},  {2015, "2026.34"},
                                  {2043, "2088.927"}, {2132, "2177.927"}, {2195, "2206.34"}};
  std::vector<std::string> esperado{"FillStyle?", "FillStyle 0", "DrawWidth 1"};
  for (const auto& b : barras) {
    esperado.push_back("Line " + std::to_string(b.x1) + " 1984 " + b.x2 + " 2551 0");
  }
  esperado.push_back("FillStyle 5");

  fakes::FakeImpressoras imp;
  imp.fillStyle = 5;
  DesenhaBarras(imp, 1814, 1984, CodificaBarras("12"));
  EXPECT_EQ(imp.chamadas, esperado);
  EXPECT_EQ(imp.fillStyle, 5);
}

// 56 for the start, 262 per digit pair, then the stop's wide bar and narrow space and the
// final narrow bar.
TEST(DesenhaBarras, LarguraTotal) {
  for (const std::string c : {"", "00", "99", "123456", "98765432109876543210", "13579"}) {
    const std::string e = CodificaBarras(c);
    const double p = static_cast<double>((c.size() + 1) / 2);
    const auto b = PosicoesBarras(1814, 1984, e);
    ASSERT_EQ(b.size(), (e.size() + 1) / 2);
    EXPECT_NEAR(b.back().x2 - b.front().x1, 130.34 + 262 * p, 1e-9) << c;
  }
}

TEST(DesenhaBarras, LimitesDe16Bits) {
  const std::string vazio = CodificaBarras("");  // 130.34 wide, then an advance of 43
  struct Caso {
    int x, y;
    std::string elementos;
    const char* motivo;  // nullptr: it fits
  };
  const std::vector<Caso> casos{
      /* 0 */ {32594, 1984, vazio, nullptr},  // the advance after the last bar ends at 32767
      /* 1 */ {32595, 1984, vazio, "posição horizontal"},
      /* 2 */ {1814, 32200, vazio, nullptr},  // bottom edge at 32767
      /* 3 */ {1814, 32201, vazio, "y + altura"},
      /* 4 */ {32768, 0, vazio, "x"},
      /* 5 */ {-32769, 0, vazio, "x"},
      /* 6 */ {0, 40000, vazio, "y"},
      /* 7 */ {-32768, -32768, vazio, nullptr},
      /* 8 */ {1814, 1984, CodificaBarras(std::string(234, '1')), nullptr},
      /* 9 */ {1814, 1984, CodificaBarras(std::string(236, '1')), "posição horizontal"},
      /* 10 */ {0, 0, std::string(32768, '0'), "elementos"},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    if (!c.motivo) {
      EXPECT_NO_THROW(PosicoesBarras(c.x, c.y, c.elementos)) << "caso " << i;
      continue;
    }
    try {
      PosicoesBarras(c.x, c.y, c.elementos);
      ADD_FAILURE() << "caso " << i << " cabe";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kBarrasLimite) << "caso " << i;
      EXPECT_NE(f.descricao().find(c.motivo), std::string::npos)
          << "caso " << i << ": " << f.descricao();
    }
  }
}

TEST(DesenhaBarras, ForaDoLimiteNaoDesenhaNada) {
  fakes::FakeImpressoras imp;
  EXPECT_THROW(DesenhaBarras(imp, 1814, 1984, CodificaBarras(std::string(300, '4'))), Falha);
  EXPECT_TRUE(imp.chamadas.empty());
  EXPECT_EQ(imp.fillStyle, 1);
}

}  // namespace
}  // namespace quorvelt
