// The qt module: what the library asks of Qt Core, mapped only where Qt Core is in the process
// already (a Qt host, or the gui module's application) or for a locale only Qt can read.

#include <QCoreApplication>
#include <QtGlobal>

#include "adapters/modulos/Modulos.h"
#include "adapters/qt/LocalidadeQt.h"

namespace quorvelt {

namespace {

class Qt : public ModuloQt {
 public:
  bool TemAplicacao() override { return QCoreApplication::instance() != nullptr; }
  // Asked by name, so nothing graphical is loaded to ask it.
  bool AplicacaoGrafica() override {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication");
  }
  void DoEvents() override {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  }
  std::unique_ptr<Localidade> NovaLocalidade(const std::string& nome) override {
    return nome.empty() ? std::make_unique<LocalidadeQt>() : std::make_unique<LocalidadeQt>(nome);
  }
  std::string Versao() override { return qVersion(); }
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloQt* quorvelt_modulo_qt(int revisao) {
  static quorvelt::Qt qt;
  return revisao == quorvelt::kRevisaoModulos ? &qt : nullptr;
}
