// A page drawn with QPainter on QPdfWriter and ended as PDF. Positions and widths are in the
// current unit; setters never start a GUI, only drawing and measuring do.

#include "adapters/pagina/Pagina.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <optional>

#include "adapters/pagina/Aplicacao.h"
#include "devices/Medidas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using medidas::kDpi;

// The printer font of the slip printer: a fixed pitch of 13.3 characters per inch.
constexpr const char* kFonteCpi = "13.3 cpi";
constexpr double kCpi = 13.3;
// Text is laid out at this many times its size and drawn scaled back down: glyph advances are
// whole fractions of a dot, and at the real size their rounding would add up to a visible
// error in a centred name or a 36-column slip.
constexpr double kAmplia = 16.0;
// A page lays a font's text out at the first size it asks for, and draws the other sizes as that
// layout scaled: each layout of its own costs fontconfig's whole match again, more than the text
// it lays out. Scaled by at most this much either way, the layout's rounding stays a small part
// of a dot; a size further off gets a layout of its own.
constexpr double kEscalaMaxima = 2.0;

QString Texto(const std::string& s) {
  return QString::fromUtf8(utf8::Valido(s));
}

// The first of the families that is installed, or "" for the default face. Installed fonts are
// looked up in the database's own list first: asking by name has fontconfig resolve the name as
// an alias (Arial for Liberation Sans), which costs more than the whole page; an alias counts
// only when none of the families is installed under its own name.
QString Instalada(std::initializer_list<const char*> familias) {
  const QStringList instaladas = QFontDatabase::families();
  for (const char* f : familias) {
    const QString familia = QString::fromUtf8(f);
    if (instaladas.contains(familia, Qt::CaseInsensitive)) return familia;
  }
  for (const char* f : familias) {
    if (QFontDatabase::hasFamily(QString::fromUtf8(f))) return QString::fromUtf8(f);
  }
  return {};
}

class Pagina : public Documento {
 public:
  explicit Pagina(Papel papel) : papel_(papel) {}
  ~Pagina() override { Descarta(); }

  void ScaleMode(int modo) override { porUnidade_ = medidas::PontosPorUnidade(modo); }
  void FontName(const std::string& nome) override {
    nome_ = nome;
    fonte_.reset();
  }
  void FontSize(double pontos) override {
    medidas::ValidaTamanho(pontos);
    tamanho_ = pontos;
    // The printer font's size follows from its pitch alone (base_ 0).
    if (base_ > 0.0 && (pontos > base_ * kEscalaMaxima || pontos * kEscalaMaxima < base_))
      fonte_.reset();
  }
  void CurrentX(double x) override { x_ = medidas::Finito(x) * porUnidade_; }
  void CurrentY(double y) override { y_ = medidas::Finito(y) * porUnidade_; }
  double CurrentX() override { return x_ / porUnidade_; }
  double CurrentY() override { return y_ / porUnidade_; }
  double ScaleWidth() override { return medidas::LarguraEmPontos(papel_) / porUnidade_; }
  double TextWidth(const std::string& texto) override {
    if (texto.empty()) return 0.0;
    const double largura = Metricas().horizontalAdvance(Texto(texto));
    return largura * Escala() / porUnidade_;
  }

  void Print(const std::string& texto) override {
    QPainter& p = Pintor();
    const QFontMetricsF m = Metricas();
    const double escala = Escala();
    if (!texto.empty()) {
      p.save();
      p.setFont(Fonte());
      p.setPen(QPen(Qt::black));
      // CurrentY is the top of the text: the baseline sits one ascent below it.
      p.translate(x_, y_ + m.ascent() * escala);
      p.scale(escala, escala);
      p.drawText(QPointF(0.0, 0.0), Texto(texto));
      p.restore();
    }
    x_ = 0.0;
    y_ += m.lineSpacing() * escala;
  }

  void DrawWidth(int pontos) override {
    medidas::ValidaLargura(pontos);
    largura_ = pontos;
  }
  int FillStyle() override { return preenchimento_; }
  void FillStyle(int estilo) override {
    medidas::ValidaPreenchimento(estilo);
    preenchimento_ = estilo;
  }

  void Line(double x1, double y1, double x2, double y2, int cor) override {
    const QPointF a(medidas::Finito(x1) * porUnidade_, medidas::Finito(y1) * porUnidade_);
    const QPointF b(medidas::Finito(x2) * porUnidade_, medidas::Finito(y2) * porUnidade_);
    QPainter& p = Pintor();
    // Colours come as 0x00BBGGRR.
    QPen caneta(QColor(cor & 0xff, (cor >> 8) & 0xff, (cor >> 16) & 0xff), largura_);
    caneta.setJoinStyle(Qt::MiterJoin);
    p.setPen(caneta);
    p.setBrush(Pincel());
    p.drawRect(QRectF(a, b).normalized());
    x_ = b.x();
    y_ = b.y();
  }

  bool Comecado() const override { return pintor_ != nullptr; }

  std::string Termina() override {
    std::string bytes;
    if (pintor_) {
      const bool ok = pintor_->end();
      bytes.assign(buffer_->data().constData(), static_cast<std::size_t>(buffer_->data().size()));
      Solta();
      if (!ok || bytes.empty()) {
        throw Falha(erro::kSemImpressora,
                    erro::Mensagem(erro::kSemImpressora) + ": a página não pôde ser gerada");
      }
    }
    x_ = y_ = 0.0;
    return bytes;
  }

  void Descarta() override {
    if (pintor_) pintor_->end();
    Solta();
    x_ = y_ = 0.0;
  }

 private:
  void Solta() {
    pintor_.reset();
    escritor_.reset();
    buffer_.reset();
  }

  QPdfWriter& Escritor() {
    if (!escritor_) {
      pagina::GaranteAplicacao();
      buffer_ = std::make_unique<QBuffer>();
      buffer_->open(QIODevice::WriteOnly);
      escritor_ = std::make_unique<QPdfWriter>(buffer_.get());
      escritor_->setCreator(QStringLiteral("Quorvelt"));
      escritor_->setTitle(QStringLiteral("Quorvelt"));
      escritor_->setResolution(static_cast<int>(kDpi));
      escritor_->setPageLayout(
          QPageLayout(QPageSize(QSizeF(papel_.largura, papel_.altura), QPageSize::Millimeter),
                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    }
    return *escritor_;
  }

  QPainter& Pintor() {
    if (!pintor_) {
      auto p = std::make_unique<QPainter>();
      if (!p->begin(&Escritor())) {
        Solta();
        throw Falha(erro::kSemImpressora,
                    erro::Mensagem(erro::kSemImpressora) + ": a página não pôde ser começada");
      }
      p->setRenderHint(QPainter::Antialiasing, false);
      pintor_ = std::move(p);
    }
    return *pintor_;
  }

  const QFont& Fonte() {
    if (fonte_) return *fonte_;
    pagina::GaranteAplicacao();
    QFont f;
    QString familia;
    const bool cpi = nome_ == kFonteCpi;
    if (cpi) {
      familia = Instalada({"Liberation Mono", "DejaVu Sans Mono"});
      if (familia.isEmpty()) familia = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    } else if (nome_ == "Arial") {
      // Liberation Sans has Arial's widths, so centred text lands where it does on Windows.
      familia = Instalada({"Arial", "Liberation Sans"});
    } else if (!nome_.empty() && QFontDatabase::hasFamily(Texto(nome_))) {
      familia = Texto(nome_);
    }
    if (!familia.isEmpty()) f.setFamily(familia);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferOutline);
    base_ = cpi ? 0.0 : tamanho_;
    f.setPointSizeF(tamanho_ * kAmplia);
    if (cpi) {
      // A fixed-pitch printer font: its size follows from the pitch, not from FontSize.
      f.setPointSizeF(10.0 * kAmplia);
      const double avanco = QFontMetricsF(f, &Escritor()).horizontalAdvance(QLatin1Char('0'));
      if (avanco > 0.0) f.setPointSizeF(10.0 * kAmplia * (kDpi * kAmplia / kCpi) / avanco);
    }
    fonte_ = f;
    return *fonte_;
  }

  QFontMetricsF Metricas() { return QFontMetricsF(Fonte(), &Escritor()); }

  // From the font's layout to page dots at the current size.
  double Escala() {
    Fonte();
    return (base_ > 0.0 ? tamanho_ / base_ : 1.0) / kAmplia;
  }

  QBrush Pincel() const {
    switch (preenchimento_) {
      case 0:
        return QBrush(Qt::black);
      case 2:
        return QBrush(Qt::black, Qt::HorPattern);
      case 3:
        return QBrush(Qt::black, Qt::VerPattern);
      case 4:
        return QBrush(Qt::black, Qt::BDiagPattern);
      case 5:
        return QBrush(Qt::black, Qt::FDiagPattern);
      case 6:
        return QBrush(Qt::black, Qt::CrossPattern);
      case 7:
        return QBrush(Qt::black, Qt::DiagCrossPattern);
      default:
        return QBrush(Qt::NoBrush);
    }
  }

  Papel papel_;
  double porUnidade_ = kDpi / 1440.0;
  std::string nome_;
  double tamanho_ = 10.0;
  std::optional<QFont> fonte_;
  double base_ = 0.0;         // the size fonte_ is laid out at; 0 for the printer font
  double x_ = 0.0, y_ = 0.0;  // page dots
  int largura_ = 1;
  int preenchimento_ = 1;  // transparent, as a printer starts
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QPdfWriter> escritor_;
  std::unique_ptr<QPainter> pintor_;
};

}  // namespace

std::unique_ptr<Documento> pagina::NovaPaginaQt(Papel papel) {
  return std::make_unique<Pagina>(medidas::Valido(papel));
}

}  // namespace quorvelt
