// The pagina module's entry: pages over Qt Gui alone, and the application object they are
// drawn in when none runs yet.

#include <QGuiApplication>
#include <cstdlib>
#include <mutex>

#include "adapters/modulos/Modulos.h"
#include "adapters/pagina/Aplicacao.h"
#include "adapters/pagina/Pagina.h"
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
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloPagina* quorvelt_modulo_pagina(int revisao) {
  static quorvelt::Paginas paginas;
  return revisao == quorvelt::kRevisaoModulos ? &paginas : nullptr;
}
