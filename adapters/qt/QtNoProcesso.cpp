#include "adapters/qt/QtNoProcesso.h"

#include <QCoreApplication>
#include <QtGlobal>

#include "adapters/qt/LocalidadeQt.h"

namespace quorvelt::qt {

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

ModuloQt& NoProcesso() {
  static Qt qt;
  return qt;
}

}  // namespace quorvelt::qt
