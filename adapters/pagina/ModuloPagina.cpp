// The pagina module's entry: pages over Qt Gui alone, and the application object they are
// drawn in when none runs yet.

#include <fontconfig/fontconfig.h>

#include <QGuiApplication>
#include <cstdlib>
#include <mutex>

#include "adapters/modulos/Modulos.h"
#include "adapters/pagina/Aplicacao.h"
#include "adapters/pagina/Pagina.h"
#include "adapters/qt/QtNoProcesso.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace pagina {

namespace {

int gArgc = 1;
char gNome[] = "quorvelt";
char* gArgv[] = {gNome, nullptr};

}  // namespace

void GaranteAplicacao() {
  std::lock_guard trava(modulos::TravaAplicacao());
  if (QCoreApplication::instance()) return;
  if (modulos::TelaPeloAmbiente()) {
    // Boxes and the dialog may follow the page on this display: the application is the gui
    // module's widget one. Without the gui module the page is still drawn, off screen.
    try {
      modulos::Gui(erro::kSemImpressora).GaranteAplicacao();
    } catch (const Falha&) {
    }
    if (QCoreApplication::instance()) return;
  }
  GaranteDiretorioDeExecucao();
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  if (!plataforma || !*plataforma) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: at exit Qt's own globals are already gone, and tearing the application
  // down then crashes the process after its work is done.
  new QGuiApplication(gArgc, gArgv);
}

}  // namespace pagina

namespace {

class Paginas final : public ModuloPagina {
 public:
  std::unique_ptr<Documento> NovaPagina(Papel papel) override {
    return pagina::NovaPaginaQt(papel);
  }

  // fontconfig, which Qt asks for the pages' fonts, answers the way Qt will get them.
  std::string Fonte(const std::string& familia) override {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string r;
    FcPattern* pedido = FcNameParse(reinterpret_cast<const FcChar8*>(familia.c_str()));
    if (pedido) {
      FcConfigSubstitute(config, pedido, FcMatchPattern);
      FcDefaultSubstitute(pedido);
      FcResult resultado = FcResultNoMatch;
      if (FcPattern* achada = FcFontMatch(config, pedido, &resultado)) {
        FcChar8* nome = nullptr;
        FcChar8* estilo = nullptr;
        if (FcPatternGetString(achada, FC_FAMILY, 0, &nome) == FcResultMatch) {
          r = reinterpret_cast<const char*>(nome);
          if (FcPatternGetString(achada, FC_STYLE, 0, &estilo) == FcResultMatch)
            r += std::string(" ") + reinterpret_cast<const char*>(estilo);
        }
        FcPatternDestroy(achada);
      }
      FcPatternDestroy(pedido);
    }
    FcConfigDestroy(config);
    return r;
  }

  ModuloQt& Qt() override { return qt::NoProcesso(); }
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloPagina* quorvelt_modulo_pagina(int revisao) {
  static quorvelt::Paginas paginas;
  return revisao == quorvelt::kRevisaoModulos ? &paginas : nullptr;
}
