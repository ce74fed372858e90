#include "adapters/QtApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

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
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return QGuiApplication::platformName() != "offscreen" &&
           QGuiApplication::platformName() != "minimal";
  }
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  if (plataforma && (std::string_view(plataforma).starts_with("offscreen") ||
                     std::string_view(plataforma).starts_with("minimal"))) {
    return false;
  }
  return Definida("DISPLAY") || Definida("WAYLAND_DISPLAY");
}

void GaranteGui() {
  if (QCoreApplication::instance()) return;
  if (TemTela()) {
    gApp = new QApplication(gArgc, gArgv);
  } else {
    if (!Definida("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gApp = new QGuiApplication(gArgc, gArgv);
  }
}

bool GaranteWidgets() {
  if (!TemTela()) return false;
  if (!QCoreApplication::instance()) gApp = new QApplication(gArgc, gArgv);
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace quorvelt::qtapp
