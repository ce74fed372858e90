// The page anchor: an offscreen QGuiApplication that writes one line of text as a PDF file
// (argv[1]) with QPdfWriter.

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
  QPainter p;
  if (!p.begin(&pdf)) return 1;
  p.drawText(QPointF(100, 100), QStringLiteral("Quorvelt"));
  return p.end() ? 0 : 1;
}
