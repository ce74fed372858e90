// The settings dialog drawn by a real X server: every text measured again with that server's
// resolution and fonts, and a picture of the window kept with the build
// (artefatos/frmParametro.png) for a person to look at. The server is a private Xvfb of this
// test, so no other test's window can take the focus from it or cover it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapters/gui/frmParametro.h"
#include "settings/Compartilhadas.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "tests/gui/Medidas.h"
#include "tests/gui/Xvfb.h"

namespace quorvelt {
namespace {

TEST(NaTelaX, CadaTextoCabeEAFotoFicaNosArtefatos) {
  // Under the sanitizers' strict string check the X connection's start trips over
  // libxkbcommon-x11 (a bounded buffer with no final NUL handed to strndup): the same test runs
  // again in a child without that one check.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  const std::string estrita = "strict_string_checks=1";
  if (asan.find(estrita) != std::string::npos && !std::getenv("QUORVELT_TESTE_FILHO")) {
    for (auto i = asan.find(estrita); i != std::string::npos; i = asan.find(estrita, i)) {
      asan.replace(i, estrita.size(), "strict_string_checks=0");
    }
    const auto s = fakes::Roda({std::filesystem::read_symlink("/proc/self/exe").string(),
                                "--gtest_filter=NaTelaX.CadaTextoCabeEAFotoFicaNosArtefatos"},
                               {{"ASAN_OPTIONS", asan}, {"QUORVELT_TESTE_FILHO", "1"}}, {}, 120);
    EXPECT_EQ(s.status, 0) << s.out << s.err;
    return;
  }

  const teste::Xvfb servidor;
  ASSERT_FALSE(servidor.tela().empty()) << "Xvfb did not start";
  setenv("DISPLAY", servidor.tela().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  static int argc = 1;
  static char nome[] = "NaTelaX_test";
  static char* argv[] = {nome, nullptr};
  QApplication app(argc, argv);

  fakes::Bancada b;
  gSerial = 0;  // "<<NENHUM>>" in the port box
  gComm = "9600,n,8,1";
  gParImpCheque = 2;  // the longest entry of each list
  gParImpCaixa = 1;
  gParImpLisCheque = 2;
  gImprCart = 1;
  gFlaCaixinha = "S";
  frmParametro f(b.plataforma);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(200);  // let the server draw what it was sent

  const auto cortados = teste::TextosQueNaoCabem(f);
  EXPECT_TRUE(cortados.empty()) << teste::Descreve(cortados);
  EXPECT_EQ(f.findChild<QComboBox*>("cboSerial")->lineEdit()->text(), "<<NENHUM>>");

  // What the server holds for the window, not what Qt meant to draw.
  const QImage foto = f.screen()->grabWindow(f.winId()).toImage();
  ASSERT_EQ(foto.size(), f.size() * f.devicePixelRatio());
  QSet<QRgb> cores;
  for (int y = 0; y < foto.height(); y += 2) {
    for (int x = 0; x < foto.width(); x += 2) cores.insert(foto.pixel(x, y));
  }
  EXPECT_GT(cores.size(), 8) << "the picture shows no controls";
  const std::filesystem::path pasta = std::filesystem::path(QUORVELT_BUILD_DIR) / "artefatos";
  std::filesystem::create_directories(pasta);
  EXPECT_TRUE(foto.save(QString::fromStdString((pasta / "frmParametro.png").string())));
}

}  // namespace
}  // namespace quorvelt
