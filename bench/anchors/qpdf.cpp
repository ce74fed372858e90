// The page anchor: an offscreen QGuiApplication that writes one line of text as a PDF file
// (argv[1]) with QPdfWriter; with a second argument "fsync", the file is then flushed to the
// disk, as a durable delivery of a page is.

#include <fcntl.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  {
    QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
    QPainter p;
    if (!p.begin(&pdf)) return 1;
    p.drawText(QPointF(100, 100), QStringLiteral("Quorvelt"));
    if (!p.end()) return 1;
  }
  if (argc > 2 && std::strcmp(argv[2], "fsync") == 0) {
    const int fd = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) return 1;
    ::close(fd);
  }
  return 0;
}
