// The page anchor: an offscreen QGuiApplication that writes one line of text as a PDF file
// (argv[1]) with QPdfWriter. The words after the file:
//   fsync   the page is written under a temporary name, flushed to the disk and then given the
//           file's name, as durably as a folder printer delivers a document (which writes a
//           temporary file, flushes it and links it to its number);
//   cheque  instead of the line, the texts a check page carries (`modprint cheque 100 ...`), in
//           its font (Liberation Sans), at its two sizes and places, on an A4 sheet at the
//           page's 1200 dots an inch: what a bare program draws for the same page.

#include <fcntl.h>
#include <unistd.h>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstring>

namespace {

struct Texto {
  double pontos, ycm, xcm;
  const char* texto;
};

// As the check of 100 dated the 4th of January, good for the 5th, prints them.
constexpr Texto kCheque[] = {
    {14, 0.2, 11.0, "          (100,00)"},
    {9, 1.0, 2.0, "CEM REAIS ***************************************************"},
    {9, 1.6, 0.5, "************************************************************************"},
    {9, 2.2, 0.5, "SALAO LTDA"},
    {9, 2.9, 7.5, "SAO PAULO"},
    {9, 2.9, 10.9, "04"},
    {9, 2.9, 12.0, "JANEIRO"},
    {9, 5.5, 11.5, "BOM P/: 05/01/27"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool fsync = false, cheque = false;
  for (int i = 2; i < argc; ++i) {
    fsync = fsync || std::strcmp(argv[i], "fsync") == 0;
    cheque = cheque || std::strcmp(argv[i], "cheque") == 0;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QByteArray destino(argv[1]);
  const QByteArray arquivo = fsync ? destino + ".tmp" : destino;
  {
    QPdfWriter pdf(QString::fromLocal8Bit(arquivo));
    QPainter p;
    if (cheque) {
      pdf.setResolution(1200);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    if (!p.begin(&pdf)) return 1;
    if (cheque) {
      constexpr double kPontosPorCm = 1200 / 2.54;
      QFont f(QStringLiteral("Liberation Sans"));
      for (const Texto& t : kCheque) {
        f.setPointSizeF(t.pontos);
        p.setFont(f);
        const QPointF topo(t.xcm * kPontosPorCm, t.ycm * kPontosPorCm);
        p.drawText(topo + QPointF(0, p.fontMetrics().ascent()), QString::fromLatin1(t.texto));
      }
    } else {
      p.drawText(QPointF(100, 100), QStringLiteral("Quorvelt"));
    }
    if (!p.end()) return 1;
  }
  if (fsync) {
    const int fd = ::open(arquivo.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) return 1;
    ::close(fd);
    if (std::rename(arquivo.constData(), destino.constData()) != 0) return 1;
  }
  return 0;
}
