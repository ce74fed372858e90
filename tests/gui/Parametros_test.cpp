// `modprint parametros` as an operator meets it: on a real X server, driven by the keyboard
// alone; and on a machine with no display. This program makes no Qt application of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "adapters/store/ArmazemIni.h"
#include "adapters/system/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "tests/gui/Xvfb.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;

TEST(Parametros, SemTelaDizQueNaoHaTelaESaiComDoisSemTocarNoArmazem) {
  DirTemp dir;
  const std::string ini = dir / "q.ini";
  const auto s = fakes::Modprint({"parametros"}, {{"QUORVELT_CONFIG", ini},
                                                  {"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.err.find("não há tela"), std::string::npos) << s.err;
  EXPECT_FALSE(std::filesystem::exists(ini)) << "nothing written";
}

TEST(Parametros, AbrirSemTelaEUmaFalhaParaOHost) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  fakes::Bancada b;
  auto dialogo = NovoDialogo(b.plataforma);
  try {
    dialogo->Abre();
    ADD_FAILURE() << "opened with no display";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), erro::kSemTela);
    EXPECT_NE(f.descricao().find("DISPLAY"), std::string::npos) << f.descricao();
  }
  EXPECT_TRUE(b.armazem.chamadas.empty());
}

std::string NoPath(const char* programa) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string d; std::getline(path, d, ':');) {
    const auto p = std::filesystem::path(d) / programa;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// `modprint parametros` on an X server of its own, operated with the keyboard only: its window
// is the only one there, so no other test's window can take the keyboard from it.
class NaTela : public ::testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = NoPath("xdotool");
    if (xdotool_.empty()) GTEST_SKIP() << "xdotool not installed";
    if (NoPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb not installed";
    servidor_.emplace();
    tela_ = servidor_->tela();
    ASSERT_FALSE(tela_.empty()) << "Xvfb did not start";
  }

  std::string X(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    const auto s = fakes::Roda(args, {{"DISPLAY", tela_}}, {}, 60);
    std::string out = s.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  // Polls until `pronto` holds; the bound only catches a window that never comes (generous: a
  // sanitized program on a loaded machine takes many seconds to open its first window).
  template <class F>
  bool Espera(F pronto) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < fim) {
      if (pronto()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::optional<teste::Xvfb> servidor_;
  std::string tela_, xdotool_;
};

TEST_F(NaTela, OperadorAjustaTudoPeloTecladoSalvaESai) {
  DirTemp dir;
  const std::string ini = dir / "q.ini";
  {
    ArmazemIni a(ini);
    a.Grava("Salao", "FlaCaixinha", "S");
    a.Grava("Salao", "Serial", "2");
    a.Grava("Impressora", "Comm", "4800,e,7,2");
    a.Grava("Impressora", "Cheque", "0");
    a.Grava("Impressora", "Caixinha", "1");
    a.Grava("Impressora", "Lista de Cheque", "2");  // never loaded: the list opens at "Normal"
    a.Grava("ImpCart", "Tipo", "1");
  }
  std::map<std::string, std::string> env{{"DISPLAY", tela_},
                                         {"QUORVELT_CONFIG", ini},
                                         {"QT_QPA_PLATFORM", ""},
                                         {"WAYLAND_DISPLAY", ""}};
  // Under the sanitizers: libxkbcommon-x11 hands strndup a bounded buffer with no final NUL,
  // which the strict string check takes for an overflow inside the X connection's start.
  if (const char* asan = std::getenv("ASAN_OPTIONS"); asan && *asan) {
    env["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
  }
  fakes::Saida saida;
  std::thread host([&] {
    saida =
        fakes::Roda({std::string(QUORVELT_BUILD_DIR) + "/modprint", "parametros"}, env, {}, 180);
  });

  std::string janela;
  const bool apareceu = Espera([&] {
    janela = X({"search", "--onlyvisible", "--name", "^Configura"});
    return !janela.empty() && janela.find('\n') == std::string::npos;
  });
  if (apareceu) {
    // Centred by itself: no window manager runs on this server.
    std::istringstream tamanhoTela(X({"getdisplaygeometry"}));
    int largura = 0, altura = 0;
    tamanhoTela >> largura >> altura;
    std::map<std::string, int> g;
    std::istringstream linhas(X({"getwindowgeometry", "--shell", janela}));
    for (std::string l; std::getline(linhas, l);) {
      const auto eq = l.find('=');
      if (eq != std::string::npos) g[l.substr(0, eq)] = std::atoi(l.c_str() + eq + 1);
    }
    EXPECT_EQ(g["X"], (largura - g["WIDTH"]) / 2);
    EXPECT_EQ(g["Y"], (altura - g["HEIGHT"]) / 2);

    if (!Espera([&] { return X({"getwindowfocus"}) == janela; })) X({"windowfocus", janela});
    EXPECT_TRUE(Espera([&] { return X({"getwindowfocus"}) == janela; }));
    // Let the dialog take the keyboard focus it asked for before the first key arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X({"key",  "--delay", "40",   "shift+Tab",
       "Down", "Tab",              // card list (last in the order): PPLB (modelo2) -> PPLA
       "Down",                     // check-list list, opened at Normal -> Serial
       "Tab",  "Up",               // tip-slip list: Epson TM-U675 -> Serial
       "Tab",  "space",            // "Imprime Caixinha ?" unchecked
       "Tab",  "Down",    "Down",  // check printer: Normal (Default) -> Epson TM-U675 (ImpCheque)
       "Tab",  "Down",             // port: COM2: -> COM3:
       "Tab",  "Tab",     "Tab",  "space",  // line settings, Testar, Salvar
       "Tab",  "space"});                   // Sair
  } else {
    ADD_FAILURE() << "the dialog never appeared on " << tela_;
  }
  host.join();
  ASSERT_TRUE(apareceu) << "modprint parametros: status " << saida.status << "\n" << saida.err;
  EXPECT_EQ(saida.status, 0) << saida.err;

  ArmazemIni a(ini);
  const std::pair<const char*, const char*> chaves[] = {
      {"Salao", "FlaCaixinha"}, {"Salao", "Serial"},        {"Impressora", "Comm"},
      {"Impressora", "Cheque"}, {"Impressora", "Caixinha"}, {"Impressora", "Lista de Cheque"},
      {"ImpCart", "Tipo"}};
  std::vector<std::string> valores;
  for (const auto& [secao, chave] : chaves) valores.push_back(a.Le(secao, chave, "(falta)"));
  EXPECT_EQ(valores, (std::vector<std::string>{"N", "3", "4800,e,7,2", "2", "0", "1", "2"}));
}

}  // namespace
}  // namespace quorvelt
