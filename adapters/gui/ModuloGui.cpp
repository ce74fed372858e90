// The gui module's entry: message boxes, the busy pointer, the settings dialog and the widget
// application a page on a display is drawn in, over Qt Widgets.

#include <QCursor>
#include <QGuiApplication>

#include "adapters/gui/Dialogo.h"
#include "adapters/gui/OperadorQt.h"
#include "adapters/gui/QtApp.h"
#include "adapters/modulos/Modulos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

class Gui final : public ModuloGui {
 public:
  bool TemTela() override { return qtapp::TemTela(); }
  bool GaranteWidgets() override { return qtapp::GaranteWidgets(); }
  Operador& Caixas() override { return caixas_; }

  bool Ponteiro(bool ocupado) override {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !qtapp::NaThreadDaTela())
      return false;
    if (ocupado) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
    return true;
  }

  void GaranteAplicacao() override { qtapp::GaranteAplicacao(); }

  void AbreDialogo(Plataforma& plataforma) override {
    // Windows belong to the thread of the application; a control on another thread keeps to
    // the console.
    if (!qtapp::NaThreadDaTela()) {
      throw Falha(erro::kSemTela,
                  erro::Mensagem(erro::kSemTela) + ": a janela só abre na thread da aplicação");
    }
    NovoFrmParametro(plataforma)->Abre();
  }

 private:
  OperadorQt caixas_;
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloGui* quorvelt_modulo_gui(int revisao) {
  static quorvelt::Gui gui;
  return revisao == quorvelt::kRevisaoModulos ? &gui : nullptr;
}
