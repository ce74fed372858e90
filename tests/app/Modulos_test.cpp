// What each binary maps: the library and the host need only the system; Qt Core, Qt Gui, Qt
// Widgets and libcups come with the modules, mapped on the first call that needs one: pages
// with Qt Gui alone, Widgets only for boxes and the dialog. A module
// that is missing fails that call and names its file; start-up does not notice.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/adapters/Impressoras.h"
#include "tests/fakes/Processo.h"

namespace {

namespace fs = std::filesystem;
using quorvelt::fakes::DirTemp;
using quorvelt::fakes::GravaArquivo;
using quorvelt::fakes::Modprint;
using quorvelt::fakes::Roda;

const std::string kBuild = QUORVELT_BUILD_DIR;
// zlib and libqrencode are the previews' own, mapped at their first picture.
const std::vector<std::string> kDosModulos{"libQt6Core.so", "libQt6Gui.so",  "libQt6Widgets.so",
                                           "libcups.so",    "libsqlite3.so", "libz.so",
                                           "libqrencode.so"};

bool Contem(const std::string& texto, const std::string& parte) {
  return texto.find(parte) != std::string::npos;
}

TEST(Modulos, LddDaBibliotecaEDoHostSemQtNemCups) {
  struct Caso {
    std::string arquivo;
    std::vector<std::string> tem, naoTem;
  };
#if QUORVELT_SQLITE_NO_MODULO
  // SQLite is in the diario module itself: no program binds the shared library's symbols.
  const Caso diario{kBuild + "/quorvelt/diario.so",
                    {"libquorvelt.so"},
                    {"libsqlite3.so", "libQt6Core.so", "libcups.so"}};
#else
  const Caso diario{
      kBuild + "/quorvelt/diario.so", {"libsqlite3.so"}, {"libQt6Core.so", "libcups.so"}};
#endif
  const std::vector<Caso> casos{
      {kBuild + "/modprint", {"libstdc++.so"}, kDosModulos},
      {kBuild + "/libquorvelt.so", {"libstdc++.so"}, kDosModulos},
      {kBuild + "/quorvelt/gui.so", {"libQt6Gui.so", "libQt6Widgets.so"}, {"libcups.so"}},
      {kBuild + "/quorvelt/pagina.so", {"libQt6Gui.so"}, {"libQt6Widgets.so", "libcups.so"}},
      {kBuild + "/quorvelt/cups.so",
       {"libcups.so"},
       {"libQt6Core.so", "libQt6Gui.so", "libQt6Widgets.so"}},
      {kBuild + "/quorvelt/qt.so",
       {"libQt6Core.so"},
       {"libQt6Gui.so", "libQt6Widgets.so", "libcups.so"}},
      diario,
  };
  for (const auto& c : casos) {
    // A module carries no search path: only the library maps it, and the library is in the
    // process then. ldd is pointed at the build's library for the modules, as that process is.
    const bool modulo = c.arquivo.find("/quorvelt/") != std::string::npos;
    const auto r = Roda({"/usr/bin/ldd", c.arquivo},
                        modulo ? std::map<std::string, std::string>{{"LD_LIBRARY_PATH", kBuild}}
                               : std::map<std::string, std::string>{});
    ASSERT_EQ(r.status, 0) << c.arquivo << r.err;
    EXPECT_FALSE(Contem(r.out, "not found")) << r.out;
    for (const auto& l : c.tem) EXPECT_TRUE(Contem(r.out, l)) << c.arquivo << " lacks " << l;
    for (const auto& l : c.naoTem) EXPECT_FALSE(Contem(r.out, l)) << c.arquivo << " maps " << l;
  }
#if QUORVELT_SQLITE_NO_MODULO
  // Its SQLite stays its own: a host that maps the shared library keeps it, and neither binds
  // the other's functions.
  const auto simbolos = Roda({"/usr/bin/nm", "-D", "--defined-only", diario.arquivo});
  ASSERT_EQ(simbolos.status, 0) << simbolos.err;
  EXPECT_TRUE(Contem(simbolos.out, "quorvelt_modulo_diario")) << simbolos.out;
  EXPECT_FALSE(Contem(simbolos.out, "sqlite3_")) << simbolos.out;
#endif
}

// A store with folder printers: "ImpChq" (pages) the default, "Etiquetas" and "ImpCheque" raw.
struct Loja {
  DirTemp dir;
  std::string ini = dir / "q.ini";
  // `padrao` the default printer; `chequeBruto` makes "ImpChq" raw too.
  explicit Loja(const std::string& extra = "", const std::string& padrao = "ImpChq",
                bool chequeBruto = false) {
    const fs::path imp = dir / "imp";
    for (const char* p : {"ImpChq", "Etiquetas", "ImpCheque"}) fs::create_directories(imp / p);
    GravaArquivo(imp / "Etiquetas" / "raw", "");
    GravaArquivo(imp / "ImpCheque" / "raw", "");
    if (chequeBruto) GravaArquivo(imp / "ImpChq" / "raw", "");
    GravaArquivo(imp / "default", padrao + "\n");
    GravaArquivo(ini,
                 "[Salao]\nFlaCaixinha=S\n[Impressora]\nCheque=1\nCaixinha=2\n[ImpCart]\n"
                 "Tipo=0\n" +
                     extra + "[Sistema]\nImpressoras=" + imp.string() + "\n");
  }
};

// No search path holds an empty entry: the loader would read it as the working directory, and
// a library planted there would be mapped into the host.
TEST(Modulos, NenhumCaminhoDeBuscaLevaAoDiretorioDeTrabalho) {
  for (const std::string& arquivo :
       {kBuild + "/modprint", kBuild + "/libquorvelt.so", kBuild + "/quorvelt/gui.so",
        kBuild + "/quorvelt/pagina.so", kBuild + "/quorvelt/cups.so", kBuild + "/quorvelt/qt.so",
        kBuild + "/quorvelt/diario.so"}) {
    SCOPED_TRACE(arquivo);
    const auto r = Roda({"/usr/bin/readelf", "-d", arquivo});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* tipo : {"runpath: [", "rpath: ["}) {
      const auto i = r.out.find(tipo);
      if (i == std::string::npos) continue;
      const auto inicio = i + std::string(tipo).size();
      const std::string caminho = r.out.substr(inicio, r.out.find(']', inicio) - inicio);
      EXPECT_FALSE(caminho.empty() || caminho.front() == ':' || caminho.back() == ':' ||
                   Contem(caminho, "::"))
          << caminho;
    }
  }
}

// One core in the process: the modules define none of the core's functions or globals (they
// bind to the library's), and the library carries none of the test tooling.
TEST(Modulos, UmNucleoSoNaBibliotecaENadaDeFerramentasDeTeste) {
  struct Caso {
    std::string arquivo;
    std::vector<std::string> naoDefine;
  };
  const std::vector<std::string> nucleo{
      "quorvelt::erro::",       "quorvelt::utf8::",           "quorvelt::gFlaCaixinha",
      "quorvelt::gMeses",       "quorvelt::Falha::Falha",     "quorvelt::EnviaSerial",
      "quorvelt::RetratoAtual", "quorvelt::GravaConfiguracao"};
  const std::vector<Caso> casos{
      {kBuild + "/quorvelt/gui.so", nucleo},
      {kBuild + "/quorvelt/pagina.so", nucleo},
      {kBuild + "/quorvelt/cups.so", nucleo},
      {kBuild + "/quorvelt/qt.so", nucleo},
      {kBuild + "/quorvelt/diario.so", nucleo},
      {kBuild + "/libquorvelt.so", {"LeitorPty", "RodaPrograma"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    const auto r = Roda({"/usr/bin/nm", "-C", "--defined-only", c.arquivo});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Contem(r.out, "quorvelt")) << "nm listed nothing of ours";
    for (const auto& nome : c.naoDefine) EXPECT_FALSE(Contem(r.out, nome)) << nome;
  }
  // And the library really holds what the modules leave out.
  const auto lib = Roda({"/usr/bin/nm", "-C", "-D", "--defined-only", kBuild + "/libquorvelt.so"});
  for (const auto& nome : nucleo) EXPECT_TRUE(Contem(lib.out, nome)) << nome;
}

// What a run of the host loads, as the dynamic loader reports it. A raw document (slips on
// "ImpCheque", a PPLB label, a check on a raw "ImpChq") maps no Qt library at all; a page, or a
// job that measures a text (the Laser card's centred name, even on a raw printer that then
// refuses its bars), maps the pagina module and Qt Gui, with no display neither the gui module
// nor Qt Widgets, nor the qt module; a locale that only Qt reads maps Qt Core alone.
TEST(Modulos, CadaVerboCarregaSoOQueUsa) {
  struct Caso {
    const char* nome;
    std::vector<std::string> args;
    bool pagina;
    int status = 0;
    std::string extra = "";  // store keys
    std::string padrao = "ImpChq";
    bool chequeBruto = false;
    std::string lang = "pt_BR.UTF-8";
    bool qt = pagina;  // Qt Core mapped
  };
  const std::vector<Caso> casos{
      {"start-up", {"--sim", "ativo"}, false},
      {"amount in words", {"extenso", "12.5"}, false},
      {"store", {"config"}, false},
      {"printers", {"impressoras"}, false},
      // Refused before its first line: label commands are no text for a sheet.
      {"label on a page printer", {"carteirinha", "123456", "Ana"}, false, 1},
      {"label on the raw label printer",
       {"carteirinha", "123456", "Ana"},
       false,
       0,
       "",
       "Etiquetas"},
      {"Laser card on a raw printer",
       {"carteirinha", "123456", "Ana"},
       true,
       1,
       "[ImpCart]\nTipo=3\n",
       "Etiquetas"},
      {"slips on the raw ImpCheque",
       {"caixinha", "SALAO", "12", "10.50", "ANA", "SALAO", "13", "5", "BIA"},
       false,
       0,
       "[Impressora]\nCaixinha=1\n"},
      {"check page", {"cheque", "100", "20270105", "7", "SALAO"}, true},
      {"check on a raw ImpChq",
       {"cheque", "100", "20270105", "7", "SALAO"},
       false,
       0,
       "",
       "ImpChq",
       true},
      {"slips under a locale only Qt reads",
       {"caixinha", "SALAO", "12", "10.50", "ANA"},
       false,
       0,
       "[Impressora]\nCaixinha=1\n",
       "ImpChq",
       false,
       "sr_RS@latin",
       true},
  };
  for (const auto& c : casos) {
    Loja loja(c.extra, c.padrao, c.chequeBruto);
    const auto r = Modprint(
        c.args, {{"QUORVELT_CONFIG", loja.ini}, {"LD_DEBUG", "files"}, {"LC_ALL", c.lang}});
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Contem(r.err, "libQt6Core.so"), c.qt);
    // What a page's job asks of Qt Core the pagina module answers; a raw one maps the qt module
    // only for Qt.
    EXPECT_EQ(Contem(r.err, "quorvelt/qt.so"), c.qt && !c.pagina);
    EXPECT_EQ(Contem(r.err, "quorvelt/pagina.so"), c.pagina);
    EXPECT_EQ(Contem(r.err, "libQt6Gui.so"), c.pagina);
    EXPECT_FALSE(Contem(r.err, "quorvelt/gui.so")) << "no display: no box, no dialog";
    EXPECT_FALSE(Contem(r.err, "libQt6Widgets.so")) << "no display: no box, no dialog";
    EXPECT_FALSE(Contem(r.err, "libcups.so")) << "folder printers need no CUPS";
  }
}

// The library copied where its modules are not: the host, pointed at the copy, still starts;
// the calls that need a module fail, naming the file.
TEST(Modulos, ModuloAusenteFalhaAChamadaENomeiaOArquivo) {
  DirTemp copia;
  // The library maps the modules from beside itself, wherever the host found it.
  fs::copy(fs::canonical(kBuild + "/libquorvelt.so.1"), copia / "libquorvelt.so.1");
  fs::create_directories(copia / "quorvelt");
  struct Caso {
    const char* nome;
    std::vector<std::string> args;
    bool comCupsNaLoja;  // the store names no printer folder: the printers are CUPS's
    bool guiPresente;    // gui.so and pagina.so copied beside the library
    int status;
    std::string falta;  // the module the message names, "" when none is missing
    std::string lang = "pt_BR.UTF-8";
    std::string extra = "";  // store keys
  };
  const std::vector<Caso> casos{
      {"start-up", {"--sim", "ativo"}, false, false, 0, ""},
      {"check page", {"cheque", "100", "20270105", "7", "SALAO"}, false, false, 1, "pagina.so"},
      {"CUPS printers", {"impressoras"}, true, true, 1, "cups.so"},
      // A document without a key prints without the journal, saying why once.
      {"slips without the journal",
       {"caixinha", "SALAO", "12", "10.50", "ANA"},
       false,
       false,
       0,
       "diario.so",
       "pt_BR.UTF-8",
       "[Impressora]\nCaixinha=1\n"},
      // The slip is refused whole rather than stamped with another locale's date.
      {"slips under a locale only Qt reads",
       {"caixinha", "SALAO", "12", "10.50", "ANA"},
       false,
       false,
       1,
       "qt.so",
       "sr_RS@latin",
       "[Impressora]\nCaixinha=1\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::error_code ec;
    for (const char* m : {"quorvelt/gui.so", "quorvelt/pagina.so"}) {
      fs::remove(copia / m, ec);
      if (c.guiPresente) fs::copy(kBuild + "/" + m, copia / m);
    }
    Loja loja(c.extra);
    if (c.comCupsNaLoja) GravaArquivo(loja.ini, "[Salao]\nFlaCaixinha=S\n");
    std::vector<std::string> args{kBuild + "/modprint"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Roda(args, {{"QUORVELT_CONFIG", loja.ini},
                               {"CUPS_SERVER", "/nonexistent/cups.sock"},
                               {"LD_LIBRARY_PATH", copia.path()},
                               {"LC_ALL", c.lang}});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.falta.empty()) continue;
    EXPECT_TRUE(Contem(r.err, "o módulo " + copia.path() + "/quorvelt/" + c.falta +
                                  " não pôde ser carregado (o arquivo não existe)"))
        << r.err;
  }
}

}  // namespace
