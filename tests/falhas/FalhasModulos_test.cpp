// Modules and the working directory: a host maps the library by a relative path, then moves to
// another directory where someone left a quorvelt/pagina.so of their own. The first page maps the
// pagina module from the library's own folder, resolved when the library was mapped, and from
// nowhere else: the stranger's module never runs, and a module the library's folder lacks, or
// one that lies outside it, fails the call naming its path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Erros.h"
#include "tests/fakes/Processo.h"

namespace quorvelt::falhas {
namespace {

namespace fs = std::filesystem;
using fakes::DirTemp;
using fakes::GravaArquivo;

const std::string kBuild = QUORVELT_BUILD_DIR;

int Documentos(const fs::path& pasta) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(pasta)) n += e.path().extension() == ".pdf";
  return n;
}

enum class Biblioteca {
  DoBuild,       // the build's library, its modules beside it
  CopiaSemGui,   // a copy whose module folder lacks pagina.so
  CopiaComLink,  // a copy whose pagina.so is a link to the stranger's
};

struct Caso {
  const char* nome;
  Biblioteca biblioteca;
  int status;           // the host's exit: 0 the check printed, 1 it answered False
  std::string detalhe;  // the end of the reason, after the module's path; "" when it printed
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class ModulosDaPastaDaBiblioteca : public testing::TestWithParam<Caso> {};

TEST_P(ModulosDaPastaDaBiblioteca, NadaDaPastaDeTrabalhoRoda) {
  const Caso& c = GetParam();
  DirTemp dir;
  const fs::path base = dir.path();

  // The working directory the host moves to, with the stranger's module in it.
  const fs::path depois = base / "depois";
  fs::create_directories(depois / "quorvelt");
  fs::copy_file(QUORVELT_MODULO_PLANTADO, depois / "quorvelt" / "pagina.so");
  const fs::path marca = base / "o-plantado-rodou";

  // Where the host maps the library from.
  fs::path pastaBiblioteca = kBuild;
  if (c.biblioteca != Biblioteca::DoBuild) {
    pastaBiblioteca = base / "copia";
    fs::create_directories(pastaBiblioteca / "quorvelt");
    fs::copy_file(fs::canonical(kBuild + "/libquorvelt.so.1"),
                  pastaBiblioteca / "libquorvelt.so.1");
    if (c.biblioteca == Biblioteca::CopiaComLink)
      fs::create_symlink(depois / "quorvelt" / "pagina.so", pastaBiblioteca / "quorvelt" / "pagina.so");
  }

  const fs::path impressoras = base / "impressoras";
  fs::create_directories(impressoras / "ImpChq");
  GravaArquivo((impressoras / "default").string(), "ImpChq\n");
  const std::string ini = (base / "q.ini").string();
  GravaArquivo(ini, "[Salao]\nFlaCaixinha=S\n[Impressora]\nCheque=1\n[Sistema]\nImpressoras=" +
                        impressoras.string() + "\n");

  const auto r = fakes::Roda({QUORVELT_HOSPEDE_RELATIVO, pastaBiblioteca.string(), depois.string()},
                             {{"QUORVELT_CONFIG", ini},
                              {"QUORVELT_MARCA_PLANTADO", marca.string()},
                              {"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_FALSE(fs::exists(marca)) << "o módulo plantado em " << depois << " rodou";
  EXPECT_EQ(Documentos(impressoras / "ImpChq"), c.status == 0 ? 1 : 0);
  if (!c.detalhe.empty()) {
    const std::string motivo = erro::Mensagem(erro::kSemImpressora) + ": o módulo " +
                               (pastaBiblioteca / "quorvelt" / "pagina.so").string() +
                               " não pôde ser carregado (" + c.detalhe;
    EXPECT_EQ(r.out.rfind("0\n" + std::to_string(erro::kSemImpressora) + "\n" + motivo, 0), 0u)
        << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, ModulosDaPastaDaBiblioteca,
    testing::Values(
        Caso{"ModuloPlantadoNaPastaNova", Biblioteca::DoBuild, 0, ""},
        // The search does not fall to the working directory, nor to the root's quorvelt/.
        Caso{"PastaDaBibliotecaSemOModulo", Biblioteca::CopiaSemGui, 1, "o arquivo não existe)"},
        Caso{"ModuloDaPastaLevaParaFora", Biblioteca::CopiaComLink, 1,
             "o arquivo fica fora da pasta da biblioteca: "}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt::falhas
