#include "adapters/gui/frmParametro.h"

#include "adapters/gui/Dialogo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>

#include "adapters/gui/Dialogo.h"
#include "adapters/gui/QtApp.h"
#include "devices/TestePortas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"

namespace quorvelt {

namespace {

// The window was drawn in twips for an 8-point dialog font of narrow, Arial-like metrics; that
// size and those metrics keep the captions inside their boxes at any resolution (a wider
// desktop font would push "Impressora de Caixinha" under its list).
constexpr double kPontosFonte = 8.0;
constexpr const char* kFamiliaFonte = "Liberation Sans";
constexpr int kLarguraCliente = 6375;  // twips
constexpr int kAlturaCliente = 3615;

// The port box's entries, added in this order at every opening.
constexpr const char* kPortas[] = {"<<NENHUM>>", "COM1:", "COM2:", "COM3:", "COM4:"};
// The port box is too narrow for "<<NENHUM>>" in the dialog's font behind a full-width arrow:
// it keeps its size and gets a slimmer arrow and a narrow face instead.
constexpr const char* kFamiliaEstreita = "Liberation Sans Narrow";
constexpr int kSetaEstreita = 150;  // twips
constexpr double kPontosMinimos = 6.0;

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// A small printer for the title bar and the task list.
QIcon Icone() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter g(&pm);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(60, 60, 60), 1.5));
  g.setBrush(Qt::white);
  g.drawRect(QRectF(9.5, 3.5, 13, 10));  // paper going in
  g.setBrush(QColor(120, 130, 145));
  g.drawRoundedRect(QRectF(3.5, 12.5, 25, 12), 2, 2);  // body
  g.setBrush(Qt::white);
  g.drawRect(QRectF(8.5, 20.5, 15, 9));  // slip coming out
  g.setPen(QPen(QColor(60, 60, 60), 1));
  g.drawLine(QPointF(11, 24), QPointF(21, 24));
  g.drawLine(QPointF(11, 27), QPointF(18, 27));
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(90, 200, 90));
  g.drawEllipse(QPointF(24.5, 16), 1.5, 1.5);
  return QIcon(pm);
}

QComboBox* Lista(QWidget* pai, const char* nome, std::initializer_list<const char*> itens) {
  auto* c = new QComboBox(pai);
  c->setObjectName(nome);
  for (const char* i : itens) c->addItem(QString::fromUtf8(i));
  return c;
}

QLabel* Rotulo(QWidget* pai, const char* nome, const char* texto) {
  auto* l = new QLabel(QString::fromUtf8(texto), pai);
  l->setObjectName(nome);
  return l;
}

QPushButton* Botao(QWidget* pai, const char* nome, const char* texto) {
  auto* b = new QPushButton(QString::fromUtf8(texto), pai);
  b->setObjectName(nome);
  // Enter on a list or the text box must not start a port test: no button is the dialog's
  // default; Enter and Space press the button that has the focus.
  b->setAutoDefault(false);
  return b;
}

void Seleciona(QComboBox* c, int posicao) {
  c->setCurrentIndex(posicao >= 0 && posicao < c->count() ? posicao : -1);
}

// A combo box style whose drop-down arrow is `largura` pixels wide at most; the edit field
// takes what the arrow gives up.
class SetaEstreita : public QProxyStyle {
 public:
  explicit SetaEstreita(int largura) : largura_(largura) {}
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* o, SubControl sc,
                       const QWidget* w) const override {
    QRect r = QProxyStyle::subControlRect(cc, o, sc, w);
    if (cc != CC_ComboBox) return r;
    const int sobra = Sobra(o, w);
    if (sc == SC_ComboBoxArrow) r.setLeft(r.left() + sobra);
    if (sc == SC_ComboBoxEditField) r.setRight(r.right() + sobra);
    return r;
  }
  QSize sizeFromContents(ContentsType ct, const QStyleOption* o, const QSize& s,
                         const QWidget* w) const override {
    QSize r = QProxyStyle::sizeFromContents(ct, o, s, w);
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(o);
    if (ct == CT_ComboBox && combo) r.rwidth() -= Sobra(combo, w);
    return r;
  }

 private:
  int Sobra(const QStyleOptionComplex* o, const QWidget* w) const {
    const QRect seta = QProxyStyle::subControlRect(CC_ComboBox, o, SC_ComboBoxArrow, w);
    return std::max(0, seta.width() - largura_);
  }
  int largura_;
};

// The largest size, from the box's own down to a small one, at which the box needs no more than
// its width and every entry shows whole in its editor (two pixels kept on each side of the text,
// one more for the cursor after it).
void CabeNaCaixa(QComboBox* c, double pontos) {
  QStyleOptionComboBox o;
  o.initFrom(c);
  o.editable = true;
  o.frame = c->hasFrame();
  const int espaco =
      c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width() -
      2 * 2 - 1;
  QFont f = c->font();
  for (; pontos >= kPontosMinimos; pontos -= 0.5) {
    f.setPointSizeF(pontos);
    c->setFont(f);
    int maior = 0;
    for (int i = 0; i < c->count(); ++i) {
      maior = std::max(maior, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    }
    if (maior <= espaco && c->sizeHint().width() <= c->width()) return;
  }
}

}  // namespace

int frmParametro::Px(int twips, double dpiLogico) {
  return static_cast<int>(std::lround(twips * dpiLogico / 1440.0));
}

frmParametro::frmParametro(Plataforma& plataforma)
    : QDialog(nullptr), p_(plataforma), comm1_(plataforma.NovaSerial()) {
  Monta();
  Form_Load();
}

frmParametro::~frmParametro() = default;

void frmParametro::Monta() {
  setObjectName("frmParametro");
  setWindowTitle(QString::fromUtf8("Configuração"));
  setWindowIcon(Icone());
  if (QScreen* tela = QGuiApplication::primaryScreen()) dpi_ = tela->logicalDotsPerInch();

  QFont fonte = font();
  fonte.setFamilies({kFamiliaFonte, fonte.family()});
  fonte.setStyleHint(QFont::SansSerif);
  fonte.setPointSizeF(kPontosFonte);
  setFont(fonte);

  Frame1 = new QGroupBox(QString::fromUtf8("Impressora de Cheque"), this);
  Frame1->setObjectName("Frame1");
  auto* Label16 = Rotulo(Frame1, "Label16", "Impressora");
  cbogParImpCheque = Lista(Frame1, "cbogParImpCheque",
                           {"Normal (Default)", "Serial", "Epson TM-U675 (ImpCheque)"});
  auto* Label1 = Rotulo(Frame1, "Label1", "Configura");
  txtSerial = new QLineEdit(Frame1);
  txtSerial->setObjectName("txtSerial");
  cmdTestImp = Botao(Frame1, "cmdTestImp", "Testar");
  auto* Label2 = Rotulo(Frame1, "Label2", "Serial");
  cboSerial = new QComboBox(Frame1);
  cboSerial->setObjectName("cboSerial");
  cboSerial->setEditable(true);
  // Typed text stays text: it never becomes an entry nor completes to one.
  cboSerial->setInsertPolicy(QComboBox::NoInsert);
  cboSerial->setCompleter(nullptr);
  chkgFlaCaixinha = new QCheckBox(QString::fromUtf8("Imprime Caixinha ?"), Frame1);
  chkgFlaCaixinha->setObjectName("chkgFlaCaixinha");
  auto* Label15 = Rotulo(Frame1, "Label15", "Impressora de Caixinha");
  cbogParImpCaixa = Lista(Frame1, "cbogParImpCaixa", {"Serial", "Epson TM-U675"});
  auto* Label17 = Rotulo(Frame1, "Label17", "Relação de Diversas");
  cbogParImpLisCheque = Lista(Frame1, "cbogParImpLisCheque", {"Normal", "Serial", "Epson TM-U675"});
  auto* Label3 = Rotulo(Frame1, "Label3", "Impressora Carteirinha");
  cbogImprCart =
      Lista(Frame1, "cbogImprCart", {"PPLB (modelo1)", "PPLB (modelo2)", "PPLA", "Laser"});
  cdmSalvarImp = Botao(this, "cdmSalvarImp", "Salvar");
  cmdSair = Botao(this, "cmdSair", "Sair");

  // Positions in twips; inside the frame they count from the frame's corner.
  struct Lugar {
    QWidget* w;
    int left, top, width, height;
  };
  const Lugar lugares[] = {
      {Frame1, 75, 45, 6210, 2970},
      {Label16, 15, 255, 1155, 285},
      {cbogParImpCheque, 1260, 240, 3600, 315},
      {Label1, 30, 570, 1155, 285},
      {txtSerial, 1260, 540, 3615, 315},
      {cmdTestImp, 4875, 525, 1155, 405},
      {Label2, 165, 900, 990, 195},
      {cboSerial, 1260, 855, 1170, 315},
      {chkgFlaCaixinha, 75, 1290, 2070, 195},
      {Label15, 90, 1590, 1785, 210},
      {cbogParImpCaixa, 1920, 1530, 3600, 315},
      {Label17, 90, 1920, 1785, 210},
      {cbogParImpLisCheque, 1920, 1860, 3600, 315},
      {Label3, 90, 2550, 1620, 285},
      {cbogImprCart, 1920, 2535, 3600, 315},
      {cdmSalvarImp, 4260, 3105, 1005, 405},
      {cmdSair, 5265, 3105, 1005, 405},
  };
  for (const auto& l : lugares) {
    l.w->setGeometry(Px(l.left, dpi_), Px(l.top, dpi_), Px(l.width, dpi_), Px(l.height, dpi_));
    // A caption a few pixels wider than its box ("Impressora Carteirinha") gets just the width
    // it needs rather than losing its last letters.
    if ((qobject_cast<QLabel*>(l.w) || qobject_cast<QCheckBox*>(l.w)) &&
        l.w->sizeHint().width() > l.w->width()) {
      l.w->resize(l.w->sizeHint().width(), l.w->height());
    }
  }
  setFixedSize(Px(kLarguraCliente, dpi_), Px(kAlturaCliente, dpi_));

  auto* seta = new SetaEstreita(Px(kSetaEstreita, dpi_));
  seta->setParent(this);
  cboSerial->setStyle(seta);
  QFont estreita = fonte;
  estreita.setFamilies({kFamiliaEstreita, kFamiliaFonte, font().family()});
  cboSerial->setFont(estreita);
  for (const char* porta : kPortas) cboSerial->addItem(QString::fromUtf8(porta));
  CabeNaCaixa(cboSerial, kPontosFonte);
  cboSerial->clear();

  // The frame takes no focus, so the check-list printer list comes first.
  QWidget* ordem[] = {
      cbogParImpLisCheque, cbogParImpCaixa, chkgFlaCaixinha, cbogParImpCheque, cboSerial,
      txtSerial,           cmdTestImp,      cdmSalvarImp,    cmdSair,          cbogImprCart};
  for (std::size_t i = 0; i + 1 < std::size(ordem); ++i) setTabOrder(ordem[i], ordem[i + 1]);

  connect(cdmSalvarImp, &QPushButton::clicked, this, [this] { cdmSalvarImp_Click(); });
  connect(cmdSair, &QPushButton::clicked, this, [this] { cmdSair_Click(); });
  connect(cmdTestImp, &QPushButton::clicked, this, [this] { cmdTestImp_Click(); });
  connect(cboSerial->lineEdit(), &QLineEdit::textEdited, this, [this] { portaDigitada_ = true; });
  connect(cboSerial, &QComboBox::activated, this, [this] {
    portaDigitada_ = false;
    portaForaDaLista_.reset();
  });
}

void frmParametro::Centra() {
  QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!tela) return;
  const QRect area = tela->geometry();
  // The outer size: the title bar and borders count once a window manager has added them.
  const QSize fora = frameGeometry().size();
  move(area.x() + (area.width() - fora.width()) / 2,
       area.y() + (area.height() - fora.height()) / 2);
}

void frmParametro::Form_Load() {
  Centra();
  txtSerial->setText(Q(gComm));
  for (const char* porta : kPortas) cboSerial->addItem(QString::fromUtf8(porta));
  const int porta = gSerial == -1 ? 0 : gSerial;
  Seleciona(cboSerial, porta);
  // The editor shows its text from the start, as the operator reads it.
  cboSerial->lineEdit()->setCursorPosition(0);
  portaForaDaLista_.reset();
  if (cboSerial->currentIndex() < 0) {
    portaForaDaLista_ = gSerial;
    cboSerial->setEditText({});
  }
  portaDigitada_ = false;

  codigosAbertura_ = {gParImpCheque, gParImpCaixa, gParImpLisCheque, gImprCart};
  Seleciona(cbogParImpCheque, gParImpCheque);
  Seleciona(cbogParImpCaixa, gParImpCaixa);
  Seleciona(cbogParImpLisCheque, gParImpLisCheque);
  Seleciona(cbogImprCart, gImprCart);
  chkgFlaCaixinha->setChecked(gFlaCaixinha == "S");
  cbogParImpLisCheque->setFocus();
}

std::int16_t frmParametro::PortaEscolhida() const {
  if (portaDigitada_) return -1;
  const int i = cboSerial->currentIndex();
  if (i < 0) return portaForaDaLista_.value_or(-1);
  return i == 0 ? std::int16_t{-1} : static_cast<std::int16_t>(i);
}

void frmParametro::cdmSalvarImp_Click() {
  if (testando_) return;
  const auto codigo = [](const QComboBox* c, std::int16_t daAbertura) {
    return c->currentIndex() < 0 ? daAbertura : static_cast<std::int16_t>(c->currentIndex());
  };
  try {
    gFlaCaixinha.assign(1, chkgFlaCaixinha->isChecked() ? 'S' : 'N');
    gSerial = PortaEscolhida();
    gComm = S(txtSerial->text());
    gParImpCheque = codigo(cbogParImpCheque, codigosAbertura_[0]);
    gParImpCaixa = codigo(cbogParImpCaixa, codigosAbertura_[1]);
    gParImpLisCheque = codigo(cbogParImpLisCheque, codigosAbertura_[2]);
    gImprCart = codigo(cbogImprCart, codigosAbertura_[3]);
    GravaConfiguracao(p_.armazem);
  } catch (...) {
    Guarda(std::current_exception());
  }
}

void frmParametro::cmdTestImp_Click() {
  if (testando_) return;
  // The sends let window events run: keep a second test, a save or the closing from starting
  // inside this one.
  testando_ = true;
  for (QPushButton* b : {cmdTestImp, cdmSalvarImp, cmdSair}) b->setEnabled(false);
  try {
    TestaPortas(*comm1_, S(txtSerial->text()), p_.operador, p_.eventos);
  } catch (...) {
    falha_ = std::current_exception();
  }
  for (QPushButton* b : {cmdTestImp, cdmSalvarImp, cmdSair}) b->setEnabled(true);
  testando_ = false;
  if (falha_) {
    QDialog::done(Rejected);
  } else if (fecharAoFim_) {
    QDialog::done(resultadoAoFim_);
  } else {
    cmdTestImp->setFocus();
  }
}

void frmParametro::cmdSair_Click() {
  done(Rejected);
}

void frmParametro::Guarda(std::exception_ptr f) {
  falha_ = std::move(f);
  done(Rejected);
}

void frmParametro::done(int resultado) {
  // Closing (Sair, Escape, the window's close button) waits for a running port test.
  if (testando_) {
    fecharAoFim_ = true;
    resultadoAoFim_ = resultado;
    return;
  }
  QDialog::done(resultado);
}

void frmParametro::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      e->modifiers() == Qt::NoModifier) {
    if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) {
      b->click();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

void frmParametro::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // With a window manager the borders are known only once it has framed the window.
  if (!centradaComMoldura_) {
    centradaComMoldura_ = true;
    QTimer::singleShot(0, this, [this] {
      if (frameGeometry().size() != size()) Centra();
    });
  }
}

// --- the opener behind AbreParametro ---

namespace {

class DialogoQt : public DialogoParametros {
 public:
  explicit DialogoQt(Plataforma& p) : p_(p) {}
  void Abre() override {
    // A host that already runs a widget application keeps it, whatever it draws on.
    if ((!qobject_cast<QApplication*>(QCoreApplication::instance()) && !qtapp::GaranteWidgets()) ||
        qtapp::PropriaSemTela()) {
      throw Falha(erro::kSemTela, erro::Mensagem(erro::kSemTela));
    }
    frmParametro f(p_);
    f.exec();
    if (f.falha()) std::rethrow_exception(f.falha());
  }

 private:
  Plataforma& p_;
};

}  // namespace

std::unique_ptr<DialogoParametros> NovoFrmParametro(Plataforma& plataforma) {
  return std::make_unique<DialogoQt>(plataforma);
}

}  // namespace quorvelt
