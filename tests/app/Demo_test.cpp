// The main job end to end on a bare environment: no display, no CUPS, no serial device.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using fakes::LeArquivo;

TEST(Demo, ImprimeTodosOsDocumentosSemTocarNasConfiguracoesDoUsuario) {
  fakes::DirTemp casa;
  fakes::DirTemp trabalho;
  const std::string dir = trabalho / "saida";
  const std::string doUsuario = casa / "minhas.ini";
  fakes::GravaArquivo(doUsuario, "[Impressora]\nCheque=1\n");
  const auto s = fakes::Modprint({"demo", dir}, {{"HOME", casa.path()},
                                                 {"XDG_CONFIG_HOME", casa / "config"},
                                                 {"QUORVELT_CONFIG", doUsuario},
                                                 {"DISPLAY", ""},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"CUPS_SERVER", "/nao/existe.sock"}});
  ASSERT_EQ(s.status, 0) << s.out << s.err;
  EXPECT_EQ(LeArquivo(doUsuario), "[Impressora]\nCheque=1\n");
  EXPECT_FALSE(fs::exists(casa / "config/Quorvelt"));

  auto arquivo = [&](const std::string& nome) { return LeArquivo(dir + "/" + nome); };
  // Raw streams: the serial slip printer and check printer, the label printers.
  const std::string com1 = arquivo("COM1.bin");
  EXPECT_NE(com1.find("Sal\xE3o Bela Vista"), std::string::npos);
  EXPECT_NE(com1.find("\x1b@\x1b"
                      "3\x14"),
            std::string::npos)
      << "the check's escape stream";
  EXPECT_EQ(com1.back(), '\x0c') << "the check ends with a form feed";
  EXPECT_EQ(arquivo("LPT1.bin").substr(0, 7), "\x02KI7\x01\r\n");
  EXPECT_NE(arquivo("impressoras/Etiquetas/0001.prn").find("A122,203,0,4,1,1,N,\"Ana Maria\""),
            std::string::npos);
  EXPECT_NE(arquivo("impressoras/Etiquetas/0002.prn").find("JF\r\n"), std::string::npos);
  EXPECT_NE(arquivo("impressoras/ImpCheque/0001.prn").find("Obrigado! \r\n"), std::string::npos);
  // Pages, each with its picture.
  for (const char* pagina : {"impressoras/ImpChq/0001", "impressoras/Laser/0001"}) {
    EXPECT_EQ(arquivo(std::string(pagina) + ".pdf").substr(0, 5), "%PDF-") << pagina;
    EXPECT_EQ(arquivo(std::string(pagina) + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n") << pagina;
  }
  EXPECT_FALSE(fs::exists(dir + "/impressoras/Laser/0002.pdf"));
  // Progress and the summary.
  for (const char* linha :
       {"3 caixinhas, serial COM1", "carteirinha Laser", "COM1.bin", "impressoras/ImpChq/0001.png",
        "Todos os documentos foram impressos."}) {
    EXPECT_NE(s.out.find(linha), std::string::npos) << linha << "\n" << s.out;
  }
  EXPECT_EQ(s.out.find("False"), std::string::npos) << s.out;

  // A second run starts afresh.
  ASSERT_EQ(fakes::Modprint({"demo", dir}, {{"DISPLAY", ""}}).status, 0);
  EXPECT_FALSE(fs::exists(dir + "/impressoras/Etiquetas/0003.prn"));
}

// The pictures beside the pages are an aid: with no pdftoppm on PATH they are skipped and the run
// still succeeds; a pdftoppm that is there and fails is a failure of the run.
struct CasoFiguras {
  const char* nome;
  const char* pdftoppm;  // script put on PATH as pdftoppm; nullptr: none there
  int status;
  const char* saida;  // a line the run must print on stdout
  const char* erro;   // a text on stderr, or nullptr for none
};

void PrintTo(const CasoFiguras& c, std::ostream* os) {
  *os << c.nome;
}

class DemoFiguras : public ::testing::TestWithParam<CasoFiguras> {};

TEST_P(DemoFiguras, SemFigurasOsDocumentosContinuamImpressos) {
  const CasoFiguras& c = GetParam();
  fakes::DirTemp trabalho;
  const std::string bin = trabalho / "bin";
  fs::create_directories(bin);
  if (c.pdftoppm) {
    fakes::GravaArquivo(bin + "/pdftoppm", c.pdftoppm);
    fs::permissions(bin + "/pdftoppm", fs::perms::owner_all);
  }
  const std::string dir = trabalho / "saida";
  const auto s = fakes::Modprint({"demo", dir}, {{"PATH", bin},
                                                 {"HOME", trabalho.path()},
                                                 {"XDG_CONFIG_HOME", trabalho / "config"},
                                                 {"QUORVELT_CONFIG", ""},
                                                 {"DISPLAY", ""},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"CUPS_SERVER", "/nao/existe.sock"}});
  EXPECT_EQ(s.status, c.status) << s.out << s.err;
  EXPECT_NE(s.out.find(std::string("\n") + c.saida + "\n"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("False"), std::string::npos) << "every document printed\n" << s.out;
  if (c.erro) {
    EXPECT_NE(s.err.find(c.erro), std::string::npos) << s.err;
  } else {
    EXPECT_EQ(s.err.find("pdftoppm"), std::string::npos) << s.err;
  }
  for (const char* pagina : {"impressoras/ImpChq/0001", "impressoras/Laser/0001"}) {
    EXPECT_EQ(LeArquivo(dir + "/" + pagina + ".pdf").substr(0, 5), "%PDF-") << pagina;
    EXPECT_FALSE(fs::exists(dir + "/" + pagina + ".png")) << pagina;
  }
  const bool dizQueFaltou =
      s.out.find(
          "Páginas sem figura PNG: o pdftoppm (do pacote poppler-utils) não está "
          "instalado.") != std::string::npos;
  EXPECT_EQ(dizQueFaltou, c.pdftoppm == nullptr) << s.out;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoFiguras,
    ::testing::Values(
        CasoFiguras{"SemPdftoppm", nullptr, 0, "Todos os documentos foram impressos.", nullptr},
        CasoFiguras{"PdftoppmQueFalha", "#!/bin/sh\nexit 1\n", 1, "Houve falhas.",
                    "demo: não foi possível converter impressoras/ImpChq/0001.pdf em PNG"}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt
