// The technician's checklist on the real adapters, box by box: `estado` and `diagnostico` give
// the same item for each device, exit 0 only when no item fails, never ask the tip-slip question
// and never write the store.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/adapters/Respondente.h"
#include "tests/falhas/BancadaReal.h"

namespace quorvelt::falhas {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> v;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The lines of `parte` appear in `todo`, in the same order, one after the other.
bool Contida(const std::string& parte, const std::string& todo) {
  return todo.find(parte) != std::string::npos;
}

const std::string kBuild = QUORVELT_BUILD_DIR;

struct Caixa {
  const char* nome;
  std::string ini;             // the store, "{imp}" and "{com1}" filled in
  bool padrao = true;          // the folder printers have a default one ("Etiquetas")
  bool semGui = false;         // the library without its gui module beside it
  bool foraDoDialout = false;  // COM1 of the dialout group, the program run as a common user
  int status;
  std::vector<std::string> itens;  // lines the checklist holds ("" ends the list)
};

void PrintTo(const Caixa& c, std::ostream* o) {
  *o << c.nome;
}

class Verificacao : public ::testing::TestWithParam<Caixa> {};

TEST_P(Verificacao, EstadoEDiagnosticoConcordam) {
  const Caixa& c = GetParam();
  if (c.foraDoDialout && !TrocaDeUsuario())
    GTEST_SKIP() << "precisa de root e de setpriv para trocar de usuário";
  fakes::DirTemp d;
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  teste::Respondente impressora(teste::Respondente::Meio::Pty, {});
  const std::string com1 = impressora.Endereco();
  const fs::path imp = d / "impressoras";
  for (const char* f : {"ImpCheque", "Etiquetas", "Laser"}) fs::create_directories(imp / f);
  fakes::GravaArquivo(imp / "ImpCheque/raw", "");
  fakes::GravaArquivo(imp / "Etiquetas/raw", "");
  if (c.padrao) fakes::GravaArquivo(imp / "default", "Etiquetas\n");
  std::string ini = c.ini;
  for (const auto& [marca, valor] :
       {std::pair<std::string, std::string>{"{imp}", imp}, {"{com1}", com1}}) {
    for (auto i = ini.find(marca); i != std::string::npos; i = ini.find(marca))
      ini.replace(i, marca.size(), valor);
  }
  const fs::path loja = d / "loja";
  fs::create_directories(loja);
  fakes::GravaArquivo(loja / "q.ini", ini);
  std::map<std::string, std::string> env{{"QUORVELT_CONFIG", loja / "q.ini"},
                                         {"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"QUORVELT_RASTRO", ""},
                                         {"QT_QPA_PLATFORM", "offscreen"}};
  fakes::DirTemp copia;
  std::vector<std::string> programa{kBuild + "/modprint"};
  if (c.semGui) {
    // A headless install: the library and its cups and qt modules, no gui module.
    fs::copy(fs::canonical(kBuild + "/libquorvelt.so.1"), copia / "libquorvelt.so.1");
    fs::create_directories(copia / "quorvelt");
    for (const char* m : {"cups.so", "qt.so"})
      fs::copy(kBuild + "/quorvelt/" + m, copia.path() + "/quorvelt/" + m);
    env["LD_LIBRARY_PATH"] = copia.path();
  }
  if (c.foraDoDialout) {
    const group* g = getgrnam("dialout");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(chown(com1.c_str(), 0, g->gr_gid), 0);
    ASSERT_EQ(chmod(com1.c_str(), 0660), 0);
    // The store is the user's own.
    ASSERT_EQ(chown(loja.c_str(), kUsuarioComum, kUsuarioComum), 0);
    ASSERT_EQ(chown((loja / "q.ini").c_str(), kUsuarioComum, kUsuarioComum), 0);
  }
  const auto roda = [&](const std::string& verbo) {
    if (c.foraDoDialout) return ModprintComo(kUsuarioComum, {verbo}, env);
    std::vector<std::string> a = programa;
    a.push_back(verbo);
    return fakes::Roda(a, env);
  };
  const fakes::Saida estado = roda("estado");
  const fakes::Saida diagnostico = roda("diagnostico");
  EXPECT_EQ(estado.status, c.status) << estado.out << estado.err;
  EXPECT_EQ(diagnostico.status, c.status) << diagnostico.out << diagnostico.err;
  // The devices' items are the same in both.
  EXPECT_FALSE(estado.out.empty());
  EXPECT_TRUE(Contida(estado.out, diagnostico.out)) << estado.out << "\n---\n" << diagnostico.out;
  for (std::string item : c.itens) {
    if (const auto i = item.find("{com1}"); i != std::string::npos) item.replace(i, 6, com1);
    EXPECT_THAT(diagnostico.out, HasSubstr(item + "\n")) << diagnostico.err;
  }
  // Every failing and every noteworthy item says how to mend it.
  const auto linhas = Linhas(diagnostico.out);
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (linhas[i].starts_with("[FALHA]")) {
      ASSERT_LT(i + 1, linhas.size());
      EXPECT_TRUE(linhas[i + 1].starts_with("        conserto: ")) << linhas[i];
    }
  }
  // Nothing asked, nothing stored, nothing printed.
  EXPECT_EQ(fakes::LeArquivo(loja / "q.ini"), ini);
  EXPECT_EQ(estado.err.find("Emite impressão"), std::string::npos) << estado.err;
  EXPECT_EQ(impressora.Documento(), "");
}

const std::string kSerial =
    "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCaixinha=0\nCheque=0\n[ImpCart]\nTipo=1\n"
    "[Portas]\nCOM1={com1}\n[Estado]\nCOM1=escpos\n[Sistema]\nImpressoras={imp}\n";
const std::string kEpson =
    "[Salao]\nFlaCaixinha=S\n[Impressora]\nCaixinha=1\nCheque=1\n[ImpCart]\nTipo=3\n"
    "[Sistema]\nImpressoras={imp}\n";

INSTANTIATE_TEST_SUITE_P(
    Caixas, Verificacao,
    ::testing::Values(
        Caixa{"Boa",
              kSerial,
              true,
              false,
              false,
              0,
              {"[ok]    COM1 ({com1}): abre; a impressora em COM1 está pronta (segundo a própria "
               "impressora)",
               "[ok]    fila Etiquetas: bruta", "[ok]    módulo gui: carrega",
               "[ok]    módulo cups: carrega"}},
        Caixa{"SemImpressoraPadrao",
              kSerial,
              false,
              false,
              false,
              1,
              {"[FALHA] impressora padrão: nenhuma; as carteirinhas vão para a impressora padrão"}},
        Caixa{"FilaImpChqQueFalta",
              kEpson,
              true,
              false,
              false,
              1,
              {"[ok]    fila ImpCheque: bruta", "[FALHA] fila ImpChq: não existe",
               "[FALHA] fila Etiquetas: bruta, mas a carteirinha Laser pede páginas"}},
        Caixa{"SemModuloGuiESemPaginas",
              kSerial,
              true,
              true,
              false,
              0,
              {"        conserto: sudo apt-get install libquorvelt1-gui"}},
        Caixa{"SemModuloGuiComPaginas",
              kEpson,
              true,
              true,
              false,
              1,
              {"        conserto: sudo apt-get install libquorvelt1-gui"}},
        Caixa{"Com1ForaDoDialout",
              kSerial,
              true,
              false,
              true,
              1,
              {"        conserto: o dispositivo é do grupo dialout; para usá-lo: sudo usermod -aG "
               "dialout nobody, e entre de novo na sessão"}}),
    [](const ::testing::TestParamInfo<Caixa>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt::falhas
