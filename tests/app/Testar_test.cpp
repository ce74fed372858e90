// modprint testar DISPOSITIVO: a short test document on each device the component uses, in the
// device's own language, then what the device or its server said. Folder printers stand in
// for the queues, a pty for the serial printer (one that answers ESC/POS status), a file for
// LPT1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/adapters/Respondente.h"
#include "tests/fakes/Processo.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(Testar, DocumentoDeTesteEmCadaAparelho) {
  fakes::DirTemp dir;
  teste::Respondente impressora(teste::Respondente::Meio::Pty, {});
  const fs::path imp = dir / "impressoras";
  for (const char* f : {"ImpCheque", "ImpChq", "Etiquetas"}) fs::create_directories(imp / f);
  fakes::GravaArquivo(imp / "ImpCheque/raw", "");
  fakes::GravaArquivo(imp / "Etiquetas/raw", "");
  fakes::GravaArquivo(imp / "default", "Etiquetas\n");
  fakes::GravaArquivo(dir / "lpt1", "");
  const std::string ini = dir / "q.ini";
  const std::string loja = "[Portas]\nCOM1=" + impressora.Endereco() + "\nLPT1=" + dir / "lpt1" +
                           "\n[Estado]\nCOM1=escpos\n[Sistema]\nImpressoras=" + imp.string() + "\n";
  fakes::GravaArquivo(ini, loja);
  const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", ini},
                                               {"DISPLAY", ""},
                                               {"WAYLAND_DISPLAY", ""},
                                               {"QT_QPA_PLATFORM", "offscreen"}};
  const std::string salao = "Salão Bela Vista";
  const std::string acentos = utf8::ParaCp1252("ç ã õ é");
  struct Caso {
    std::string dispositivo;
    std::string resposta;              // a piece of what it says after the document
    std::string arquivo;               // where the document lands
    std::vector<std::string> trechos;  // in the document, as the device gets it
  };
  const std::vector<Caso> casos{
      {"COM1",
       "COM1: documento de teste enviado; a impressora em COM1 está pronta",
       "",
       {acentos, utf8::ParaCp1252(salao), "\r\n"}},
      {"ImpCheque",
       "ImpCheque: documento de teste enviado; ",
       imp / "ImpCheque/0001.prn",
       {acentos, utf8::ParaCp1252(salao), "\r\n"}},
      {"LPT1",
       "LPT1: documento de teste enviado; ",
       dir / "lpt1",
       {"\x02L\r\n", "1D53000001500950123456789\r\n", acentos}},
      {"padrao",
       "padrao: documento de teste enviado; ",
       imp / "Etiquetas/0001.prn",
       {"B304,320,0,2,3,9,82,B,\"0123456789\"", acentos}},
      {"ImpChq", "ImpChq: documento de teste enviado; ", imp / "ImpChq/0001.pdf", {"%PDF"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.dispositivo);
    const auto s = fakes::Modprint({"testar", c.dispositivo, salao}, env);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_THAT(s.out, HasSubstr(c.resposta));
    const std::string doc =
        c.arquivo.empty() ? impressora.Documento() : fakes::LeArquivo(c.arquivo);
    for (const std::string& t : c.trechos) EXPECT_THAT(doc, HasSubstr(t));
  }
  // The serial printer was asked before and after its document.
  EXPECT_EQ(impressora.Perguntas(), 6);
  // A device the component does not have, or a port out of range: said, nothing stored.
  const auto falta = fakes::Modprint({"testar", "Laser"}, env);
  EXPECT_EQ(falta.status, 1);
  EXPECT_THAT(falta.err, HasSubstr("não existe uma impressora chamada \"Laser\""));
  EXPECT_EQ(fakes::Modprint({"testar", "COM17"}, env).status, 2);
  EXPECT_EQ(fakes::LeArquivo(ini), loja);
}

}  // namespace
}  // namespace quorvelt
