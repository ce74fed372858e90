// The start-up anchor: a bare QCoreApplication that starts and quits.

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return 0;
}
