// The serial port's closing, as the system sees it (strace): the earlier line settings go back
// only after the transmitter has emptied, so the last bytes of a batch do not leave a UART or a
// USB adapter at another speed. A pseudo-terminal has no transmitter to watch, so what the test
// reads is the order of the calls: the wait for the transmitter (tcdrain, or the UART's
// line-status register), then the restoring tcsetattr.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt::falhas {
namespace {

const std::string kBuild = QUORVELT_BUILD_DIR;

TEST(FechoDaSerial, ALinhaSoVoltaDepoisQueOTransmissorEsvazia) {
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace não está instalado";
  fakes::DirTemp dir;
  LeitorPty impressora;
  const std::string ini = dir / "q.ini";
  fakes::GravaArquivo(ini,
                      "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCaixinha=0\n"
                      "Comm=1200,n,8,1\n[Portas]\nCOM1=" +
                          impressora.Caminho() + "\n");
  const std::string log = dir / "strace.log";
  const auto r = fakes::Roda({"/usr/bin/strace", "-f", "-qq", "-e", "trace=ioctl,write", "-o", log,
                              kBuild + "/modprint", "caixinha", "Salão", "1", "10", "Ana"},
                             {{"QUORVELT_CONFIG", ini},
                              {"DISPLAY", ""},
                              {"WAYLAND_DISPLAY", ""},
                              // The leak checker cannot run under a tracer.
                              {"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> linhas;
  std::istringstream in(fakes::LeArquivo(log));
  for (std::string l; std::getline(in, l);) linhas.push_back(l);
  // The restoring tcsetattr is the port's last one; the wait must stand after the batch's
  // last write and before it.
  std::size_t restaura = linhas.size(), ultimaEscrita = 0;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (linhas[i].find("TCSETS") != std::string::npos) restaura = i;
  }
  ASSERT_LT(restaura, linhas.size()) << "nenhum tcsetattr no registro";
  // The port's descriptor, as the restoring call names it: "ioctl(3, ...".
  const std::string& r0 = linhas[restaura];
  const auto abre = r0.find("ioctl(");
  ASSERT_NE(abre, std::string::npos) << r0;
  const std::string fd = r0.substr(abre + 6, r0.find(',', abre) - abre - 6);
  for (std::size_t i = 0; i < restaura; ++i) {
    if (linhas[i].find(" write(" + fd + ",") != std::string::npos) ultimaEscrita = i;
  }
  ASSERT_GT(ultimaEscrita, 0u) << "o lote não foi escrito na porta";
  bool esperou = false;
  for (std::size_t i = ultimaEscrita; i < restaura; ++i) {
    const std::string& l = linhas[i];
    esperou = esperou || l.find("TCSBRK, 1") != std::string::npos ||
              (l.find("TIOCSERGETLSR") != std::string::npos && l.find("= 0") != std::string::npos);
  }
  EXPECT_TRUE(esperou) << "a linha voltou sem esperar o transmissor";
}

}  // namespace
}  // namespace quorvelt::falhas
