// The settings dialog, offscreen, against recording fakes: its definition (captions, lists,
// geometry in twips, tab order), what it shows when it opens, what "Salvar" writes, that
// closing saves nothing, and the port test.

#include "adapters/gui/frmParametro.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <map>

#include "adapters/system/Fabricas.h"
#include "control/ModPrint.h"
#include "devices/TestePortas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "tests/fakes/Fakes.h"
#include "tests/gui/Medidas.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

QApplication& App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char nome[] = "frmParametro_test";
    static char* argv[] = {nome, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

QString U(const char* s) {
  return QString::fromUtf8(s);
}

class Dialogo : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    gFlaCaixinha = "S";
    gParImpCheque = 0;
    gParImpCaixa = 1;
    gParImpLisCheque = 0;
    gComm = "9600,n,8,1";
    gSerial = 1;
    gImprCart = 1;
  }

  template <class T>
  static T* W(QWidget& f, const char* nome) {
    auto* w = f.findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  static QComboBox* Lista(QWidget& f, const char* nome) { return W<QComboBox>(f, nome); }

  std::vector<std::string> Gravacoes() const {
    std::vector<std::string> r;
    for (const auto& c : b.armazem.chamadas) {
      if (c.rfind("Grava ", 0) == 0) r.push_back(c);
    }
    return r;
  }

  fakes::Bancada b;
};

// --- definition ---

struct Controle {
  const char* nome;
  const char* classe;
  const char* texto;  // caption, or nullptr for boxes
  int left, top, width, height;
  bool noFrame;
};

const Controle kControles[] = {
    {"Frame1", "QGroupBox", "Impressora de Cheque", 75, 45, 6210, 2970, false},
    {"Label16", "QLabel", "Impressora", 15, 255, 1155, 285, true},
    {"cbogParImpCheque", "QComboBox", nullptr, 1260, 240, 3600, 315, true},
    {"Label1", "QLabel", "Configura", 30, 570, 1155, 285, true},
    {"txtSerial", "QLineEdit", nullptr, 1260, 540, 3615, 315, true},
    {"cmdTestImp", "QPushButton", "Testar", 4875, 525, 1155, 405, true},
    {"Label2", "QLabel", "Serial", 165, 900, 990, 195, true},
    {"cboSerial", "QComboBox", nullptr, 1260, 855, 1170, 315, true},
    {"chkgFlaCaixinha", "QCheckBox", "Imprime Caixinha ?", 75, 1290, 2070, 195, true},
    {"Label15", "QLabel", "Impressora de Caixinha", 90, 1590, 1785, 210, true},
    {"cbogParImpCaixa", "QComboBox", nullptr, 1920, 1530, 3600, 315, true},
    {"Label17", "QLabel", "Relação de Diversas", 90, 1920, 1785, 210, true},
    {"cbogParImpLisCheque", "QComboBox", nullptr, 1920, 1860, 3600, 315, true},
    {"Label3", "QLabel", "Impressora Carteirinha", 90, 2550, 1620, 285, true},
    {"cbogImprCart", "QComboBox", nullptr, 1920, 2535, 3600, 315, true},
    {"cdmSalvarImp", "QPushButton", "Salvar", 4260, 3105, 1005, 405, false},
    {"cmdSair", "QPushButton", "Sair", 5265, 3105, 1005, 405, false},
};

QString Legenda(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

TEST_F(Dialogo, JanelaControlesEGeometriaEmTwips) {
  frmParametro f(b.plataforma);
  const double dpi = f.screen()->logicalDotsPerInch();
  const auto px = [dpi](int twips) { return frmParametro::Px(twips, dpi); };
  EXPECT_EQ(f.windowTitle(), U("Configuração"));
  EXPECT_FALSE(f.windowIcon().isNull());
  EXPECT_EQ(f.size(), QSize(px(6375), px(3615)));
  EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "fixed size";
  if (dpi == 96.0) {
    EXPECT_EQ(f.size(), QSize(425, 241)) << "15 twips per pixel";
  }

  auto* frame = W<QGroupBox>(f, "Frame1");
  for (const auto& c : kControles) {
    SCOPED_TRACE(c.nome);
    auto* w = f.findChild<QWidget*>(c.nome);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.classe)) << w->metaObject()->className();
    EXPECT_EQ(w->parentWidget(), c.noFrame ? static_cast<QWidget*>(frame) : &f);
    if (c.texto) {
      EXPECT_EQ(Legenda(w), U(c.texto));
    }
    EXPECT_EQ(w->x(), px(c.left));
    EXPECT_EQ(w->y(), px(c.top));
    EXPECT_EQ(w->height(), px(c.height));
    // A caption wider than its box gets exactly the width it needs, never more.
    if (w->width() != px(c.width)) {
      EXPECT_GT(w->width(), px(c.width));
      EXPECT_EQ(w->width(), w->sizeHint().width());
    }
    // Nothing clipped: every caption and every list entry fits its box.
    const QFontMetrics fm = w->fontMetrics();
    if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) {
      EXPECT_LE(w->sizeHint().width(), w->width());
      EXPECT_LE(fm.height(), w->height());
    } else if (auto* bt = qobject_cast<QPushButton*>(w)) {
      EXPECT_LE(
          fm.horizontalAdvance(bt->text()) + 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin),
          w->width());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      EXPECT_LT(fm.horizontalAdvance(g->title()), w->width());
    } else if (qobject_cast<QComboBox*>(w)) {
      EXPECT_LE(w->sizeHint().width(), w->width());
    }
  }
  // The two buttons sit below the frame at the right.
  auto* salvar = W<QPushButton>(f, "cdmSalvarImp");
  EXPECT_GE(salvar->y(), frame->geometry().bottom());
  EXPECT_LE(W<QPushButton>(f, "cmdSair")->geometry().right(), f.width());
}

// At the window's own geometry every caption, every list entry (closed and open) and the text
// of each box shows whole: none is clipped, none scrolled out of its box.
TEST_F(Dialogo, CadaTextoCabeInteiroNoSeuControle) {
  for (const std::int16_t porta : {0, -1, 4}) {
    SCOPED_TRACE(testing::Message() << "gSerial " << porta);
    gSerial = porta;
    gComm = "115200,n,8,1";
    frmParametro f(b.plataforma);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const auto cortados = teste::TextosQueNaoCabem(f);
    EXPECT_TRUE(cortados.empty()) << teste::Descreve(cortados);
  }
}

TEST_F(Dialogo, ListasFixasEPortasNaOrdem) {
  const std::map<std::string, QStringList> esperado{
      {"cbogParImpCheque", {"Normal (Default)", "Serial", "Epson TM-U675 (ImpCheque)"}},
      {"cbogParImpCaixa", {"Serial", "Epson TM-U675"}},
      {"cbogParImpLisCheque", {"Normal", "Serial", "Epson TM-U675"}},
      {"cbogImprCart", {"PPLB (modelo1)", "PPLB (modelo2)", "PPLA", "Laser"}},
      {"cboSerial", {"<<NENHUM>>", "COM1:", "COM2:", "COM3:", "COM4:"}},
  };
  frmParametro f(b.plataforma);
  for (const auto& [nome, itens] : esperado) {
    SCOPED_TRACE(nome);
    auto* c = Lista(f, nome.c_str());
    QStringList tem;
    for (int i = 0; i < c->count(); ++i) tem << c->itemText(i);
    EXPECT_EQ(tem, itens);
    EXPECT_EQ(c->isEditable(), nome == "cboSerial") << "only the port box takes typed text";
  }
  EXPECT_EQ(W<QLineEdit>(f, "txtSerial")->isReadOnly(), false);
}

QString Focada() {
  QWidget* w = QApplication::focusWidget();
  if (!w) return "(nenhum)";
  if (qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();  // the port box's text
  return w->objectName();
}

TEST_F(Dialogo, FocoAbreNaRelacaoDeDiversasESegueAOrdemDeTabulacao) {
  frmParametro f(b.plataforma);
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_EQ(Focada(), "cbogParImpLisCheque");
  QStringList ordem;
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ordem << Focada();
  }
  EXPECT_EQ(ordem, QStringList({"cbogParImpCaixa", "chkgFlaCaixinha", "cbogParImpCheque",
                                "cboSerial", "txtSerial", "cmdTestImp", "cdmSalvarImp", "cmdSair",
                                "cbogImprCart", "cbogParImpLisCheque"}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(Focada(), "cbogImprCart");
}

TEST_F(Dialogo, CentradaNaTelaPeloTamanhoExterno) {
  frmParametro f(b.plataforma);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::processEvents();
  const QRect tela = f.screen()->geometry();
  const QRect fora = f.frameGeometry();
  EXPECT_EQ(fora.x(), tela.x() + (tela.width() - fora.width()) / 2);
  EXPECT_EQ(fora.y(), tela.y() + (tela.height() - fora.height()) / 2);
}

// --- opening ---

struct Abertura {
  std::int16_t serial;
  std::string fla;
  std::int16_t cheque, caixa, lis, cart;
  int serialIndice;
  const char* serialTexto;
  bool marcada;
  int chequeIndice, caixaIndice, lisIndice, cartIndice;
};

TEST_F(Dialogo, AbreComOsValoresCompartilhados) {
  const Abertura casos[] = {
      {-1, "S", 0, 1, 0, 1, 0, "<<NENHUM>>", true, 0, 1, 0, 1},
      {0, "s", 2, 0, 2, 3, 0, "<<NENHUM>>", false, 2, 0, 2, 3},
      {4, "", 1, 1, 1, 0, 4, "COM4:", false, 1, 1, 1, 0},
      {2, "N", 0, 0, 0, 2, 2, "COM2:", false, 0, 0, 0, 2},
      // Outside their lists: the dialog opens and those lists show no entry.
      {5, "S", 3, 2, -1, 4, -1, "", true, -1, -1, -1, -1},
      {-2, "SS", -1, -1, 3, -3, -1, "", false, -1, -1, -1, -1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << "gSerial " << c.serial << " fla '" << c.fla << "'");
    gSerial = c.serial;
    gFlaCaixinha = c.fla;
    gParImpCheque = c.cheque;
    gParImpCaixa = c.caixa;
    gParImpLisCheque = c.lis;
    gImprCart = c.cart;
    gComm = "1200, e ,7,2 ç";
    frmParametro f(b.plataforma);
    EXPECT_EQ(Lista(f, "cboSerial")->count(), 5);
    EXPECT_EQ(Lista(f, "cboSerial")->currentIndex(), c.serialIndice);
    EXPECT_EQ(Lista(f, "cboSerial")->currentText(), U(c.serialTexto));
    EXPECT_EQ(W<QCheckBox>(f, "chkgFlaCaixinha")->isChecked(), c.marcada);
    EXPECT_EQ(Lista(f, "cbogParImpCheque")->currentIndex(), c.chequeIndice);
    EXPECT_EQ(Lista(f, "cbogParImpCaixa")->currentIndex(), c.caixaIndice);
    EXPECT_EQ(Lista(f, "cbogParImpLisCheque")->currentIndex(), c.lisIndice);
    EXPECT_EQ(Lista(f, "cbogImprCart")->currentIndex(), c.cartIndice);
    EXPECT_EQ(W<QLineEdit>(f, "txtSerial")->text(), U("1200, e ,7,2 ç"));
  }
  EXPECT_TRUE(b.armazem.chamadas.empty()) << "opening touches no store";
}

// --- saving ---

struct Gravacao {
  const char* caso;
  std::function<void()> antes;                  // shared settings at opening
  std::function<void(frmParametro&)> operador;  // what the operator does
  std::vector<std::string> grava;               // the seven writes, in order
};

void Digita(QWidget* w, const char* texto) {
  QTest::keyClicks(w, QString::fromUtf8(texto));
}

void Limpa(QLineEdit* e) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
}

std::vector<std::string> Sete(const char* fla, const char* serial, const char* comm,
                              const char* cheque, const char* caixa, const char* lis,
                              const char* tipo) {
  return {std::string("Grava Salao/FlaCaixinha=") + fla,
          std::string("Grava Salao/Serial=") + serial,
          std::string("Grava Impressora/Comm=") + comm,
          std::string("Grava Impressora/Cheque=") + cheque,
          std::string("Grava Impressora/Caixinha=") + caixa,
          std::string("Grava Impressora/Lista de Cheque=") + lis,
          std::string("Grava ImpCart/Tipo=") + tipo};
}

TEST_F(Dialogo, SalvarCopiaParaOsCompartilhadosEGravaAsSeteChavesNaOrdem) {
  const auto combo = [](frmParametro& f, const char* nome) {
    return f.findChild<QComboBox*>(nome);
  };
  const Gravacao casos[] = {
      {"nothing touched; <<NENHUM>> from -1", [] { gSerial = -1; }, [](frmParametro&) {},
       Sete("S", "-1", "9600,n,8,1", "0", "1", "0", "1")},
      {"<<NENHUM>> from a port never set", [] { gSerial = 0; }, [](frmParametro&) {},
       Sete("S", "-1", "9600,n,8,1", "0", "1", "0", "1")},
      {"box unchecked, every list moved by the keyboard", [] {},
       [&](frmParametro& f) {
         QTest::keyClick(f.findChild<QCheckBox*>("chkgFlaCaixinha"), Qt::Key_Space);
         QTest::keyClick(combo(f, "cboSerial"), Qt::Key_Down);  // COM1: -> COM2:
         QTest::keyClick(combo(f, "cbogParImpCheque"), Qt::Key_End);
         QTest::keyClick(combo(f, "cbogParImpCaixa"), Qt::Key_Up);
         QTest::keyClick(combo(f, "cbogParImpLisCheque"), Qt::Key_Down);
         QTest::keyClick(combo(f, "cbogImprCart"), Qt::Key_End);
       },
       Sete("N", "2", "9600,n,8,1", "2", "0", "1", "3")},
      {"box checked from 'N', line settings typed as they are", [] { gFlaCaixinha = "N"; },
       [](frmParametro& f) {
         QTest::keyClick(f.findChild<QCheckBox*>("chkgFlaCaixinha"), Qt::Key_Space);
         auto* t = f.findChild<QLineEdit*>("txtSerial");
         Limpa(t);
         Digita(t, " 4800,E,7,2 x");
       },
       Sete("S", "1", " 4800,E,7,2 x", "0", "1", "0", "1")},
      {"text typed into the port box", [] {},
       [&](frmParametro& f) { Digita(combo(f, "cboSerial")->lineEdit(), "9"); },
       Sete("S", "-1", "9600,n,8,1", "0", "1", "0", "1")},
      {"an entry's own text typed into the port box", [] {},
       [&](frmParametro& f) {
         Limpa(combo(f, "cboSerial")->lineEdit());
         Digita(combo(f, "cboSerial")->lineEdit(), "COM3:");
       },
       Sete("S", "-1", "9600,n,8,1", "0", "1", "0", "1")},
      {"typed, then an entry picked again", [] {},
       [&](frmParametro& f) {
         Digita(combo(f, "cboSerial")->lineEdit(), "x");
         QTest::keyClick(combo(f, "cboSerial"), Qt::Key_Down);
       },
       Sete("S", "2", "9600,n,8,1", "0", "1", "0", "1")},
      {"codes outside their lists, untouched, are kept",
       [] {
         gSerial = 5;
         gImprCart = 4;
         gParImpCheque = 7;
         gParImpCaixa = -1;
         gParImpLisCheque = 9;
       },
       [](frmParametro&) {}, Sete("S", "5", "9600,n,8,1", "7", "-1", "9", "4")},
      {"codes outside their lists, then picked",
       [] {
         gSerial = 5;
         gImprCart = 4;
       },
       [&](frmParametro& f) {
         QTest::keyClick(combo(f, "cboSerial"), Qt::Key_Down);
         QTest::keyClick(combo(f, "cbogImprCart"), Qt::Key_Down);
       },
       Sete("S", "-1", "9600,n,8,1", "0", "1", "0", "0")},
      {"port outside the list, then typed over", [] { gSerial = 5; },
       [&](frmParametro& f) { Digita(combo(f, "cboSerial")->lineEdit(), "COM5:"); },
       Sete("S", "-1", "9600,n,8,1", "0", "1", "0", "1")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    SetUp();
    b.armazem.chamadas.clear();
    c.antes();
    frmParametro f(b.plataforma);
    f.show();
    c.operador(f);
    QTest::mouseClick(f.findChild<QPushButton*>("cdmSalvarImp"), Qt::LeftButton);
    EXPECT_EQ(Gravacoes(), c.grava);
    // The shared settings hold what was written.
    EXPECT_EQ("Grava Salao/FlaCaixinha=" + gFlaCaixinha, c.grava[0]);
    EXPECT_EQ("Grava Salao/Serial=" + std::to_string(gSerial), c.grava[1]);
    EXPECT_EQ("Grava Impressora/Comm=" + gComm, c.grava[2]);
    EXPECT_EQ("Grava Impressora/Cheque=" + std::to_string(gParImpCheque), c.grava[3]);
    EXPECT_EQ("Grava Impressora/Caixinha=" + std::to_string(gParImpCaixa), c.grava[4]);
    EXPECT_EQ("Grava Impressora/Lista de Cheque=" + std::to_string(gParImpLisCheque), c.grava[5]);
    EXPECT_EQ("Grava ImpCart/Tipo=" + std::to_string(gImprCart), c.grava[6]);
    EXPECT_TRUE(f.isVisible()) << "the dialog stays open";
    EXPECT_TRUE(b.operador.textos.empty()) << "no message";
  }
}

TEST_F(Dialogo, SalvarDuasVezesGravaDuasVezes) {
  frmParametro f(b.plataforma);
  f.show();
  auto* salvar = W<QPushButton>(f, "cdmSalvarImp");
  QTest::mouseClick(salvar, Qt::LeftButton);
  QTest::keyClick(Lista(f, "cbogParImpCaixa"), Qt::Key_Up);
  salvar->setFocus();
  QTest::keyClick(salvar, Qt::Key_Return);
  ASSERT_EQ(Gravacoes().size(), 14u);
  EXPECT_EQ(Gravacoes()[4], "Grava Impressora/Caixinha=1");
  EXPECT_EQ(Gravacoes()[11], "Grava Impressora/Caixinha=0");
}

TEST_F(Dialogo, FecharDeQualquerModoNaoSalva) {
  const std::pair<const char*, std::function<void(frmParametro&)>> modos[] = {
      {"Sair",
       [](frmParametro& f) {
         QTest::mouseClick(f.findChild<QPushButton*>("cmdSair"), Qt::LeftButton);
       }},
      {"Escape", [](frmParametro& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
      {"window closed", [](frmParametro& f) { f.close(); }},
  };
  for (const auto& [modo, fecha] : modos) {
    SCOPED_TRACE(modo);
    SetUp();
    frmParametro f(b.plataforma);
    f.show();
    QTest::keyClick(W<QCheckBox>(f, "chkgFlaCaixinha"), Qt::Key_Space);
    QTest::keyClick(Lista(f, "cboSerial"), Qt::Key_Down);
    QTest::keyClick(Lista(f, "cbogParImpCheque"), Qt::Key_Down);
    QTest::keyClick(Lista(f, "cbogImprCart"), Qt::Key_Down);
    Digita(W<QLineEdit>(f, "txtSerial"), "0");
    fecha(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_TRUE(b.armazem.chamadas.empty());
    EXPECT_EQ(gFlaCaixinha, "S");
    EXPECT_EQ(gSerial, 1);
    EXPECT_EQ(gParImpCheque, 0);
    EXPECT_EQ(gImprCart, 1);
    EXPECT_EQ(gComm, "9600,n,8,1");
  }
}

// --- the port test ---

std::vector<std::string> Linhas(const std::vector<std::string>& chamadas, const std::string& com) {
  std::vector<std::string> r;
  for (const auto& c : chamadas) {
    if (c.rfind(com, 0) == 0) r.push_back(c);
  }
  return r;
}

TEST_F(Dialogo, TestarSemPortasMostraQuatroAvisosCadaUmComSeuErro) {
  b.serial.existentes.clear();
  frmParametro f(b.plataforma);
  f.show();
  QTest::keyClick(Lista(f, "cboSerial"), Qt::Key_Up);  // <<NENHUM>>: ignored by the test
  ASSERT_EQ(Lista(f, "cboSerial")->currentIndex(), 0);
  auto* txt = W<QLineEdit>(f, "txtSerial");
  Limpa(txt);
  Digita(txt, "19200,n,8,1");
  QTest::mouseClick(W<QPushButton>(f, "cmdTestImp"), Qt::LeftButton);
  const std::string erro = erro::Mensagem(erro::kPortaInexistente);
  EXPECT_EQ(
      b.operador.textos,
      (std::vector<std::string>{
          "Tecle OK para testar a porta : 1", erro, "Tecle OK para testar a porta : 2", erro,
          "Tecle OK para testar a porta : 3", erro, "Tecle OK para testar a porta : 4", erro}));
  EXPECT_EQ(Linhas(b.serial.chamadas, "serial CommPort"),
            (std::vector<std::string>{"serial CommPort 1", "serial CommPort 2", "serial CommPort 3",
                                      "serial CommPort 4"}));
  EXPECT_EQ(Linhas(b.serial.chamadas, "serial Settings"),
            std::vector<std::string>(4, "serial Settings 19200,n,8,1"));
  EXPECT_TRUE(b.serial.saidas.empty());
  EXPECT_FALSE(b.serial.aberta);
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(b.armazem.chamadas.empty()) << "a test saves nothing";
}

TEST_F(Dialogo, TestarEnviaOTextoDeTesteAsQuatroPortas) {
  frmParametro f(b.plataforma);
  f.show();
  QTest::mouseClick(W<QPushButton>(f, "cmdTestImp"), Qt::LeftButton);
  ASSERT_EQ(TextoTeste().size(), 42u);
  EXPECT_EQ(b.serial.saidas, std::vector<std::string>(4, TextoTeste()));
  EXPECT_EQ(b.operador.textos.size(), 4u) << "only the four prompts";
  EXPECT_FALSE(b.serial.aberta);
}

TEST_F(Dialogo, DuranteOTesteOsBotoesFicamDesligadosEFecharEsperaOFim) {
  b.serial.existentes.clear();
  frmParametro f(b.plataforma);
  f.show();
  auto* testar = W<QPushButton>(f, "cmdTestImp");
  auto* salvar = W<QPushButton>(f, "cdmSalvarImp");
  auto* sair = W<QPushButton>(f, "cmdSair");
  int vez = 0;
  b.operador.aoMostrar = [&](const std::string&) {
    if (++vez != 1) return;
    EXPECT_TRUE(f.testando());
    EXPECT_FALSE(testar->isEnabled());
    EXPECT_FALSE(salvar->isEnabled());
    EXPECT_FALSE(sair->isEnabled());
    // What an impatient operator might do while the first port is being tried.
    f.cmdTestImp_Click();
    f.cdmSalvarImp_Click();
    QTest::keyClick(&f, Qt::Key_Escape);
    f.close();
    EXPECT_TRUE(f.isVisible()) << "closing waits for the test";
  };
  QTest::mouseClick(testar, Qt::LeftButton);
  EXPECT_EQ(b.operador.textos.size(), 8u) << "one test, to its end";
  EXPECT_FALSE(f.isVisible()) << "closed once the test ended";
  EXPECT_EQ(f.result(), QDialog::Rejected);
  EXPECT_TRUE(b.armazem.chamadas.empty());
  EXPECT_TRUE(testar->isEnabled() && salvar->isEnabled() && sair->isEnabled());
}

TEST_F(Dialogo, TestarSemFecharVoltaOsBotoes) {
  b.serial.existentes = {2};
  frmParametro f(b.plataforma);
  f.show();
  QTest::mouseClick(W<QPushButton>(f, "cmdTestImp"), Qt::LeftButton);
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.testando());
  EXPECT_TRUE(W<QPushButton>(f, "cdmSalvarImp")->isEnabled());
  EXPECT_EQ(b.serial.saidas, std::vector<std::string>{TextoTeste()});
}

// --- AbreParametro on the real dialog, in a running control ---

// A platform whose dialog is the real one, over the bench's fakes.
struct ComDialogo {
  fakes::Bancada b;
  struct Tardio : DialogoParametros {
    std::unique_ptr<DialogoParametros> real;
    void Abre() override { real->Abre(); }
  } tardio;
  Plataforma p{b.armazem, b.impressoras, b.paralela,   b.operador, b.eventos,
               b.cursor,  b.relogio,     b.localidade, tardio,     b.plataforma.NovaSerial};
  ComDialogo() { tardio.real = NovoDialogo(p); }
};

// Runs `passo` on the modal dialog once it is up; a generous bound closes it if it never is.
void NoDialogoAberto(std::function<void(frmParametro&)> passo) {
  auto feito = std::make_shared<bool>(false);
  QTimer::singleShot(0, [passo, feito] {
    auto* f = dynamic_cast<frmParametro*>(QApplication::activeModalWidget());
    if (!f) {
      ADD_FAILURE() << "no modal dialog";
      return;
    }
    *feito = true;
    passo(*f);
  });
  QTimer::singleShot(30000, [feito] {
    if (*feito) return;
    ADD_FAILURE() << "the dialog never came up";
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->done(0);
  });
}

TEST_F(Dialogo, AbreParametroModalSemDonoEOSalvoValeNaProximaChamada) {
  ComDialogo d;
  d.b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  d.b.armazem.valores[{"Impressora", "Cheque"}] = "0";
  d.b.armazem.valores[{"Impressora", "Caixinha"}] = "1";  // slips on the Epson "ImpCheque"
  d.b.armazem.valores[{"Salao", "Serial"}] = "1";
  d.b.impressoras.nomes = {"Padrao", "ImpCheque"};
  ModPrint m = ModPrintInterno::Cria(d.p);
  ASSERT_TRUE(m.mSubImpCaixinha());
  ASSERT_EQ(gParImpCheque, 0);
  ASSERT_EQ(gParImpCaixa, 1);
  bool viu = false;
  NoDialogoAberto([&](frmParametro& f) {
    viu = true;
    EXPECT_EQ(f.parentWidget(), nullptr);
    EXPECT_TRUE(f.isModal());
    EXPECT_EQ(f.windowModality(), Qt::ApplicationModal);
    QTest::keyClick(f.findChild<QCheckBox*>("chkgFlaCaixinha"), Qt::Key_Space);
    QTest::keyClick(f.findChild<QComboBox*>("cbogParImpCheque"), Qt::Key_End);
    QTest::keyClick(f.findChild<QComboBox*>("cbogParImpCaixa"), Qt::Key_Up);  // -> Serial
    for (int i = 0; i < 3; ++i) {                                             // COM1: -> COM4:
      QTest::keyClick(f.findChild<QComboBox*>("cboSerial"), Qt::Key_Down);
    }
    QTest::mouseClick(f.findChild<QPushButton*>("cdmSalvarImp"), Qt::LeftButton);
    QTest::mouseClick(f.findChild<QPushButton*>("cmdSair"), Qt::LeftButton);
  });
  m.AbreParametro();
  EXPECT_TRUE(viu);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(d.b.armazem.Valor("Impressora", "Cheque"), "2");
  EXPECT_EQ(d.b.armazem.Valor("Salao", "FlaCaixinha"), "N");
  // The running control uses the saved choices from its next call, with no restart: the next
  // tip-slip batch goes to the serial slip printer on COM4, not to "ImpCheque".
  EXPECT_FALSE(m.mSubImpCaixinha());
  EXPECT_EQ(gParImpCheque, 2);
  d.b.serial.chamadas.clear();
  ASSERT_TRUE(m.mSubImpCaixinha_inicia());
  ASSERT_TRUE(m.mSubImpCaixinha_print("Salão Bela", "123", "10.00", "Ana"));
  ASSERT_TRUE(m.mSubImpCaixinha_finaliza());
  EXPECT_EQ(Linhas(d.b.serial.chamadas, "serial CommPort"),
            std::vector<std::string>{"serial CommPort 4"});
  EXPECT_NE(d.b.serial.recebido.find("Ana"), std::string::npos) << d.b.serial.recebido;
  EXPECT_TRUE(d.b.impressoras.documentos.empty());
  EXPECT_EQ(Linhas(d.b.impressoras.chamadas, "Printer ImpCheque"), std::vector<std::string>{});
}

TEST_F(Dialogo, FalhaAoGravarFechaEChegaAoHost) {
  ComDialogo d;
  d.b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  ModPrint m = ModPrintInterno::Cria(d.p);
  d.b.armazem.falharEm = "Grava Impressora/Comm";
  d.b.armazem.numeroFalha = erro::kArmazem;
  NoDialogoAberto([](frmParametro& f) {
    QTest::mouseClick(f.findChild<QPushButton*>("cdmSalvarImp"), Qt::LeftButton);
  });
  try {
    m.AbreParametro();
    ADD_FAILURE() << "no failure reached the host";
  } catch (const Falha& e) {
    EXPECT_EQ(e.numero(), erro::kArmazem);
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed";
}

// --- the port test on real serial lines: pseudo-terminals mapped to COM1..COM4 ---

using Pty = LeitorPty;

class NasPortas : public Dialogo {
 protected:
  Pty pty[4];
  fakes::FakeArmazem mapa;  // Portas/COMn -> device
  Plataforma p{
      b.armazem, b.impressoras, b.paralela,   b.operador, b.eventos,
      b.cursor,  b.relogio,     b.localidade, b.dialogo,  [this] { return NovaPortaSerial(mapa); }};
  void SetUp() override {
    Dialogo::SetUp();
    for (int i = 0; i < 4; ++i)
      mapa.valores[{"Portas", "COM" + std::to_string(i + 1)}] = pty[i].Caminho();
  }
};

TEST_F(NasPortas, TestarEnviaOsQuarentaEDoisCaracteresACadaPorta) {
  frmParametro f(p);
  f.show();
  QTest::keyClick(Lista(f, "cboSerial"), Qt::Key_Down);  // COM2: chosen, ignored by the test
  ASSERT_EQ(Lista(f, "cboSerial")->currentIndex(), 2);
  QTest::mouseClick(W<QPushButton>(f, "cmdTestImp"), Qt::LeftButton);
  EXPECT_EQ(b.operador.textos,
            (std::vector<std::string>{
                "Tecle OK para testar a porta : 1", "Tecle OK para testar a porta : 2",
                "Tecle OK para testar a porta : 3", "Tecle OK para testar a porta : 4"}));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(pty[i].Le(64, std::chrono::milliseconds(200)),
              "TESTE\r\nTESTE\r\nTESTE\r\nTESTE\r\nTESTE\r\nTESTE\r\n");
  }
  EXPECT_FALSE(f.Comm1().PortOpen());
}

TEST_F(NasPortas, PortaQueFaltaOuLinhaRecusadaAvisaESegue) {
  struct Caso {
    const char* caso;
    const char* settings;
    std::string com2;  // device of COM2
    std::vector<std::string> textos;
    std::vector<bool> recebeu;  // COM1..COM4
  };
  const std::string faltando = "/nonexistent/quorvelt-tty";
  const std::string abrir = erro::Mensagem(erro::kPortaInexistente);
  const std::string linha = erro::Mensagem(erro::kValorInvalido);
  const Caso casos[] = {
      {"COM2 missing",
       "9600,n,8,1",
       faltando,
       {"Tecle OK para testar a porta : 1", "Tecle OK para testar a porta : 2", abrir,
        "Tecle OK para testar a porta : 3", "Tecle OK para testar a porta : 4"},
       {true, false, true, true}},
      {"line settings refused",
       "9600,x,9,1",
       pty[1].Caminho(),
       {"Tecle OK para testar a porta : 1", linha, "Tecle OK para testar a porta : 2", linha,
        "Tecle OK para testar a porta : 3", linha, "Tecle OK para testar a porta : 4", linha},
       {false, false, false, false}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    b.operador.textos.clear();
    mapa.valores[{"Portas", "COM2"}] = c.com2;
    frmParametro f(p);
    f.show();
    auto* txt = W<QLineEdit>(f, "txtSerial");
    Limpa(txt);
    Digita(txt, c.settings);
    QTest::mouseClick(W<QPushButton>(f, "cmdTestImp"), Qt::LeftButton);
    EXPECT_EQ(b.operador.textos, c.textos);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(pty[i].Le(TextoTeste().size(), std::chrono::milliseconds(200)),
                c.recebeu[static_cast<std::size_t>(i)] ? TextoTeste() : "");
    }
  }
}

}  // namespace
}  // namespace quorvelt
