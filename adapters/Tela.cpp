// Whether windows could be shown, asked in the library before the gui module is mapped.

#include <QCoreApplication>

#include "adapters/Modulos.h"

namespace quorvelt::modulos {

bool TalvezTela() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app) return app->inherits("QGuiApplication");
  return TelaPeloAmbiente();
}

}  // namespace quorvelt::modulos
