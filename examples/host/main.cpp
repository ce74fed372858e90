// A salon host in miniature: one window, a button for each of the control's eight methods.

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include <quorvelt/ModPrint.h>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quorvelt::ModPrint controle;  // start-up: reads the settings, may ask about tip slips

  QWidget janela;
  janela.setWindowTitle("Quorvelt: exemplo de host");
  auto* grade = new QGridLayout(&janela);
  auto* resultado = new QLabel("Pronto");
  auto* valor = new QLineEdit("1234.56");
  auto* nome = new QLineEdit("Ana Maria");
  auto* codigo = new QLineEdit("000123");
  grade->addWidget(new QLabel("Valor"), 0, 0);
  grade->addWidget(valor, 0, 1);
  grade->addWidget(new QLabel("Nome"), 1, 0);
  grade->addWidget(nome, 1, 1);
  grade->addWidget(new QLabel("Código"), 2, 0);
  grade->addWidget(codigo, 2, 1);

  auto mostra = [resultado](const char* metodo, bool r) {
    resultado->setText(QString("%1: %2").arg(metodo, r ? "True" : "False"));
  };
  int linha = 3;
  auto botao = [&](const char* texto, auto acao) {
    auto* b = new QPushButton(texto);
    QObject::connect(b, &QPushButton::clicked, acao);
    grade->addWidget(b, linha++, 0, 1, 2);
  };
  botao("mActive", [&] { mostra("mActive", controle.mActive()); });
  botao("AbreParametro", [&] {
    try {
      controle.AbreParametro();
      resultado->setText("AbreParametro: fechado");
    } catch (const std::exception& e) {
      resultado->setText(QString("AbreParametro: ") + e.what());
    }
  });
  botao("mSubImpCaixinha", [&] { mostra("mSubImpCaixinha", controle.mSubImpCaixinha()); });
  botao("mSubImpCaixinha_inicia",
        [&] { mostra("mSubImpCaixinha_inicia", controle.mSubImpCaixinha_inicia()); });
  botao("mSubImpCaixinha_print", [&] {
    mostra("mSubImpCaixinha_print",
           controle.mSubImpCaixinha_print("Salão Bela Vista", codigo->text().toStdString(),
                                          valor->text().toStdString(), nome->text().toStdString()));
  });
  botao("mSubImpCaixinha_finaliza",
        [&] { mostra("mSubImpCaixinha_finaliza", controle.mSubImpCaixinha_finaliza()); });
  botao("mSubImprimeCarteirinha", [&] {
    mostra("mSubImprimeCarteirinha", controle.mSubImprimeCarteirinha(codigo->text().toStdString(),
                                                                     nome->text().toStdString()));
  });
  botao("mSubImprimeCheque", [&] {
    mostra("mSubImprimeCheque", controle.mSubImprimeCheque(valor->text().toStdString(), "20261231",
                                                           "000001", "SALAO BELA VISTA LTDA"));
  });
  grade->addWidget(resultado, linha, 0, 1, 2);
  janela.show();
  return app.exec();
}
