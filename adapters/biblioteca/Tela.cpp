// What the library asks about the application object before the gui module is mapped.

#include <QCoreApplication>

#include "adapters/modulos/Modulos.h"

namespace quorvelt::modulos {

bool AplicacaoGrafica() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->inherits("QGuiApplication");
}

bool TalvezTela() {
  return QCoreApplication::instance() ? AplicacaoGrafica() : TelaPeloAmbiente();
}

}  // namespace quorvelt::modulos
