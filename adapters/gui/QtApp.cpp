#include "adapters/gui/QtApp.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "adapters/modulos/Modulos.h"

namespace quorvelt::qtapp {

namespace {

int gArgc = 1;
char gNome[] = "quorvelt";
char* gArgv[] = {gNome, nullptr};
// Never destroyed: at exit Qt's own globals are already gone, and tearing the application down
// then crashes the process after its work is done.
QCoreApplication* gApp = nullptr;
// Threads of one host may draw pages at once: one of them makes the application object.
std::recursive_mutex gMutex;

bool Definida(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v;
}

}  // namespace

bool TemTela() {
  std::lock_guard trava(gMutex);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return QGuiApplication::platformName() != "offscreen" &&
           QGuiApplication::platformName() != "minimal";
  }
  return modulos::TelaPeloAmbiente();
}

bool NaThreadDaTela() {
  std::lock_guard trava(gMutex);
  if (const QCoreApplication* app = QCoreApplication::instance()) {
    return app->thread() == QThread::currentThread();
  }
  return gettid() == getpid();
}

// Qt wants a private runtime directory; a service or a script often has none set.
void GaranteDiretorioDeExecucao() {
  if (Definida("XDG_RUNTIME_DIR")) return;
  const std::string dir = "/tmp/runtime-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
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

void GaranteGui() {
  std::lock_guard trava(gMutex);
  if (QCoreApplication::instance()) return;
  GaranteDiretorioDeExecucao();
  if (TemTela()) {
    CriaNaTela();
  } else {
    if (!Definida("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gApp = new QGuiApplication(gArgc, gArgv);
  }
}

bool GaranteWidgets() {
  std::lock_guard trava(gMutex);
  if (!TemTela() || !NaThreadDaTela()) return false;
  if (!QCoreApplication::instance()) {
    GaranteDiretorioDeExecucao();
    CriaNaTela();
  }
  return TemTela() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool PropriaSemTela() {
  std::lock_guard trava(gMutex);
  return gApp != nullptr && gApp == QCoreApplication::instance() && !TemTela();
}

}  // namespace quorvelt::qtapp
