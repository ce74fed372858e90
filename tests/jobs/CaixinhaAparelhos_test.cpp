// Tip-slip batches through the real adapters: a pseudo-terminal playing the serial slip printer,
// and folder printers "ImpCheque" as a raw printer and as a page printer.

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "adapters/system/Fabricas.h"
#include "jobs/Caixinha.h"
#include "jobs/LinhasCaixinha.h"
#include "settings/Retrato.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "text/Utf8.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

const TextosCaixinha kAna{"Salão Bela", "123", "12.5", "Ana"};
const TextosCaixinha kBia{"Salão Bela", "124", "1500", "Beatriz"};
const TextosCaixinha kLongo{"Salao de Beleza Estrela do Oriente Ltda", "999", "1", "Caio"};

// The bytes a slip printer receives for these lines: Windows-1252, each line ended by CR LF.
std::string Bytes(const std::vector<std::string>& linhas) {
  std::string s;
  for (const auto& l : linhas) s += utf8::ParaCp1252(l) + "\r\n";
  return s;
}

std::vector<std::string> Lote(const ModeloCaixinha& m, const CarimboCaixinha& c,
                              std::initializer_list<TextosCaixinha> slips) {
  std::vector<std::string> r;
  for (const auto& t : slips) {
    const auto l = LinhasCaixinha(m, t, c).value();
    r.insert(r.end(), l.begin(), l.end());
  }
  r.insert(r.end(), 10, "");
  return r;
}

TEST(CaixinhaAparelhos, LoteSerialPeloTerminal) {
  LeitorPty t(OpcoesLeitorPty().Cru());
  fakes::Bancada b;
  b.armazem.valores[{"Portas", "COM3"}] = t.Caminho();
  auto comm = NovaPortaSerial(b.armazem);
  Retrato r;
  r.caixinha = TipoCaixinha::Serial;
  r.comm = "9600,n,8,1";
  r.serial = 3;
  EstadoCaixinha e;
  ASSERT_TRUE(CaixinhaInicia(b.plataforma, r, e));
  for (const auto& s : {kAna, kBia})
    ASSERT_TRUE(CaixinhaImprime(b.plataforma, r, e, s.vNomeSalao, s.vCodDempio, s.vValor, s.vProf));
  ASSERT_FALSE(CaixinhaImprime(b.plataforma, r, e, kLongo.vNomeSalao, kLongo.vCodDempio,
                               kLongo.vValor, kLongo.vProf));
  ASSERT_TRUE(CaixinhaFinaliza(b.plataforma, r, *comm, e))
      << testing::PrintToString(b.operador.textos);
  EXPECT_FALSE(comm->PortOpen());
  const std::string esperado =
      Bytes(Lote(ModeloSerial(), Carimbo(b.relogio, b.localidade), {kAna, kBia}));
  EXPECT_EQ(fakes::Visivel(t.Recebido(esperado.size())), fakes::Visivel(esperado));
}

// A folder of printers with the counter's "Padrao" as default and an Epson "ImpCheque".
class PastaImpressoras : public testing::Test {
 protected:
  void Instala(bool raw) {
    fs::create_directories(dir / "Padrao");
    fs::create_directories(dir / "ImpCheque");
    if (raw) fakes::GravaArquivo(dir / "ImpCheque/raw", "");
    fakes::GravaArquivo(dir / "default", "Padrao");
    b.armazem.valores[{"Sistema", "Impressoras"}] = dir.path();
    servico = NovoServicoImpressao(b.armazem);
    p = std::make_unique<Plataforma>(Plataforma{b.armazem, *servico, b.paralela, b.operador,
                                                b.eventos, b.cursor, b.relogio, b.localidade,
                                                b.dialogo, b.plataforma.NovaSerial});
  }
  // A batch of Ana, a slip too long for the width, and Bia.
  void ImprimeLote() {
    Retrato r;
    r.caixinha = TipoCaixinha::Epson;
    EstadoCaixinha e;
    ASSERT_EQ(servico->DeviceName(), "Padrao");
    ASSERT_TRUE(CaixinhaInicia(*p, r, e));
    for (const auto& s : {kAna, kLongo, kBia})
      CaixinhaImprime(*p, r, e, s.vNomeSalao, s.vCodDempio, s.vValor, s.vProf);
    ASSERT_TRUE(CaixinhaFinaliza(*p, r, b.serial, e));
    EXPECT_EQ(servico->DeviceName(), "Padrao");
    EXPECT_TRUE(fs::is_empty(dir / "Padrao"));
  }

  fakes::DirTemp dir;
  fakes::Bancada b;
  std::unique_ptr<ServicoImpressao> servico;
  std::unique_ptr<Plataforma> p;
};

TEST_F(PastaImpressoras, ImpChequeRawRecebeAsLinhasEmCp1252) {
  Instala(true);
  ASSERT_NO_FATAL_FAILURE(ImprimeLote());
  const auto linhas = Lote(ModeloEpson(), Carimbo(b.relogio, b.localidade), {kAna, kBia});
  EXPECT_EQ(fakes::Visivel(fakes::LeArquivo(dir / "ImpCheque/0001.prn")),
            fakes::Visivel(Bytes(linhas)));
  EXPECT_FALSE(fs::exists(dir / "ImpCheque/0002.prn"));
}

// One word of pdftotext's bounding-box output.
struct Palavra {
  double x0, y0, x1;
  std::string texto;
};

std::vector<Palavra> Palavras(const std::string& pdf) {
  const auto s = fakes::Roda({"/usr/bin/pdftotext", "-bbox", pdf, "-"});
  EXPECT_EQ(s.status, 0) << s.err;
  std::vector<Palavra> r;
  static const std::regex kPalavra(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (std::sregex_iterator i(s.out.begin(), s.out.end(), kPalavra), fim; i != fim; ++i) {
    std::string t = (*i)[4];
    for (const auto& [de, para] :
         {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
      for (std::size_t k; (k = t.find(de)) != std::string::npos;) t.replace(k, strlen(de), para);
    }
    r.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), t});
  }
  return r;
}

TEST_F(PastaImpressoras, ImpChequeDePaginaEmFonteFixaDe13_3Cpi) {
  Instala(false);
  ASSERT_NO_FATAL_FAILURE(ImprimeLote());
  const auto linhas = Lote(ModeloEpson(), Carimbo(b.relogio, b.localidade), {kAna, kBia});
  const auto palavras = Palavras(dir / "ImpCheque/0001.pdf");
  ASSERT_FALSE(palavras.empty());
  EXPECT_FALSE(fs::exists(dir / "ImpCheque/0002.pdf"));

  // Every word of every printed line, in order, at the column it holds in its line: a
  // monospaced face at 13.3 characters per inch puts column c at c * 72 / 13.3 points.
  const double passo = 72.0 / 13.3;
  const double margem = palavras[0].x0;
  std::size_t k = 0;
  double yAnterior = -1;
  for (const auto& linha : linhas) {
    std::size_t coluna = 0;
    bool primeira = true;
    double y = -1;
    // Walk the line's words with their starting columns (characters, not bytes).
    for (std::size_t i = 0; i < linha.size();) {
      if (linha[i] == ' ') {
        ++i;
        ++coluna;
        continue;
      }
      const std::size_t fimPalavra = std::min(linha.find(' ', i), linha.size());
      const std::string w = linha.substr(i, fimPalavra - i);
      ASSERT_LT(k, palavras.size()) << "faltou " << w;
      const Palavra& pw = palavras[k++];
      EXPECT_EQ(pw.texto, w);
      EXPECT_NEAR(pw.x0 - margem, coluna * passo, 0.5) << w;
      EXPECT_NEAR(pw.x1 - pw.x0, utf8::Comprimento(w) * passo, 0.5) << w;
      if (primeira) {
        y = pw.y0;
        EXPECT_GT(y, yAnterior) << w;
        primeira = false;
      } else {
        EXPECT_NEAR(pw.y0, y, 0.5) << w;
      }
      coluna += utf8::Comprimento(w);
      i = fimPalavra;
    }
    if (!primeira) yAnterior = y;
  }
  EXPECT_EQ(k, palavras.size());
}

}  // namespace
}  // namespace quorvelt
