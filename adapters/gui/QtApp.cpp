#include "adapters/gui/QtApp.h"

#include <unistd.h>
#include <QApplication>
#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "adapters/modulos/Modulos.h"
#include "adapters/pagina/Aplicacao.h"

namespace quorvelt::qtapp {

namespace {

int gArgc = 1;
char gNome[] = "quorvelt";
char* gArgv[] = {gNome, nullptr};
// Never destroyed: at exit Qt's own globals are already gone, and tearing the application down
// then crashes the process after its work is done.
QCoreApplication* gApp = nullptr;
bool Definida(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v;
}

}  // namespace

bool TemTela() {
  std::lock_guard trava(modulos::TravaAplicacao());
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return QGuiApplication::platformName() != "offscreen" &&
           QGuiApplication::platformName() != "minimal";
  }
  return modulos::TelaPeloAmbiente();
}

bool NaThreadDaTela() {
  std::lock_guard trava(modulos::TravaAplicacao());
  if (const QCoreApplication* app = QCoreApplication::instance()) {
    return app->thread() == QThread::currentThread();
  }
  return gettid() == getpid();
}

// A display that is named but gone (a closed session, a stale DISPLAY) must not take the
// salon's program down: Qt tries the display and falls back to drawing off screen, and the
// operator is then asked on the console.
void CriaNaTela() {
  if (!Definida("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM",
           Definida("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
  }
  gApp = new QApplication(gArgc, gArgv);
}

void GaranteAplicacao() {
  std::lock_guard trava(modulos::TravaAplicacao());
  if (QCoreApplication::instance() || !TemTela()) return;
  pagina::GaranteDiretorioDeExecucao();
  CriaNaTela();
}

bool GaranteWidgets() {
  std::lock_guard trava(modulos::TravaAplicacao());
  if (!TemTela() || !NaThreadDaTela()) return false;
  if (!QCoreApplication::instance()) {
    pagina::GaranteDiretorioDeExecucao();
    CriaNaTela();
  }
  return TemTela() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool PropriaSemTela() {
  std::lock_guard trava(modulos::TravaAplicacao());
  return gApp != nullptr && gApp == QCoreApplication::instance() && !TemTela();
}

}  // namespace quorvelt::qtapp
