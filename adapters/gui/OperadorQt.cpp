// The operator's Qt message boxes, titled "Quorvelt" (in the gui module).

#include <QAbstractButton>
#include <QMessageBox>
#include <string>

#include "adapters/gui/OperadorQt.h"
#include "adapters/gui/QtApp.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

void Caixa(QMessageBox::Icon icone, const std::string& texto) {
  QMessageBox box(icone, "Quorvelt", QString::fromStdString(utf8::Valido(texto)), QMessageBox::Ok);
  box.exec();
}

}  // namespace

void OperadorQt::Mensagem(const std::string& texto) {
  qtapp::GaranteWidgets();
  Caixa(QMessageBox::NoIcon, texto);
}

void OperadorQt::Exclamacao(const std::string& texto) {
  qtapp::GaranteWidgets();
  Caixa(QMessageBox::Warning, texto);
}

bool OperadorQt::Pergunta(const std::string& texto) {
  qtapp::GaranteWidgets();
  QMessageBox box(QMessageBox::NoIcon, "Quorvelt", QString::fromStdString(utf8::Valido(texto)),
                  QMessageBox::Yes | QMessageBox::No);
  box.button(QMessageBox::Yes)->setText("Sim");
  box.button(QMessageBox::No)->setText("Não");
  return box.exec() == QMessageBox::Yes;
}

}  // namespace quorvelt
