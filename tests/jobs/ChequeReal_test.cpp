// One check end to end on real parts, through the command-line host: the serial check printer on
// a pseudo-terminal, and the page on a folder printer "ImpChq" read back with pdftotext.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "jobs/Cheque.h"
#include "settings/Retrato.h"
#include "tests/adapters/Impressoras.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "text/Extenso.h"
#include "text/Utf8.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DataHora HojeUtc() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return DataHora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0};
}

std::string DoisDigitos(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

class ChequeReal : public ::testing::Test {
 protected:
  // Writes the settings through the host itself, as an operator's script would.
  void Configura(const std::string& secao, const std::string& chave, const std::string& valor) {
    const auto s = fakes::Modprint({"config", secao, chave, valor}, env);
    ASSERT_EQ(s.status, 0) << s.err;
  }
  fakes::DirTemp dir;
  std::map<std::string, std::string> env{{"QUORVELT_CONFIG", dir / "q.ini"},
                                         {"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"LC_ALL", "pt_BR.UTF-8"},
                                         {"TZ", "UTC"}};
};

TEST_F(ChequeReal, SerialPorPseudoTerminal) {
  LeitorPty linha(OpcoesLeitorPty().Cru());
  ASSERT_FALSE(linha.Caminho().empty());
  Configura("Salao", "FlaCaixinha", "N");
  Configura("Salao", "Serial", "1");
  Configura("Impressora", "Comm", "9600,n,8,1");
  Configura("Impressora", "Cheque", "0");
  Configura("Portas", "COM1", linha.Caminho());

  const DataHora antes = HojeUtc();
  const auto s =
      fakes::Modprint({"cheque", "2345678.91", "20250105", "77", "Salão Bela\x1b@"}, env);
  const DataHora depois = HojeUtc();
  const std::string recebido = linha.Para();

  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.err, "Coloque o cheque na impressora, e após a impressão, pressione OK\n");
  // What the job builds, in the printer's code page; the job's own tests pin every byte of it.
  auto esperado = [](const DataHora& hoje) {
    std::string r;
    for (const auto& peca :
         FluxoSerial(LeValor("2345678.91"), "Salão Bela\x1b@", hoje, TabelaMeses(), Separadores{}))
      r += utf8::ParaCp1252(peca);
    return r;
  };
  EXPECT_TRUE(recebido == esperado(antes) || recebido == esperado(depois))
      << fakes::Visivel(recebido);
  EXPECT_NE(recebido.find("Sal\xE3o Bela@\n"), std::string::npos);
  EXPECT_NE(recebido.find("    (2,345,678.91)\n\n\n"), std::string::npos);
}

TEST_F(ChequeReal, PaginaNaImpressoraDePasta) {
  teste::PastaTemp pasta;
  for (const char* n : {"ImpChq", "Laser"}) fs::create_directory(pasta.p / n);
  teste::GravaArquivo(pasta.p / "default", "Laser\n");
  Configura("Salao", "FlaCaixinha", "N");
  Configura("Sistema", "Impressoras", pasta.p.string());
  Configura("Impressora", "Cheque", "1");

  const DataHora antes = HojeUtc();
  const auto s = fakes::Modprint({"cheque", "1234.56", "20250105", "77", "Salão Bela"}, env);
  const DataHora depois = HojeUtc();
  ASSERT_EQ(s.status, 0) << s.err;
  // Only the prompt reaches the operator (the page toolkit may add a note of its own).
  EXPECT_EQ(s.err.rfind("Coloque o cheque numero [77] impressora, e pressione OK\n", 0), 0u)
      << s.err;
  EXPECT_EQ(s.err.find("Erro"), std::string::npos) << s.err;
  EXPECT_TRUE(fs::is_empty(pasta.p / "Laser"));
  const fs::path pdf = pasta.p / "ImpChq" / "0001.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  const auto palavras = teste::Palavras(pdf);

  // Arial's blank is 0.2778 em; the figures and the month carry leading blanks.
  const auto brancos = [](std::size_t n, double pontos) { return n * 0.2778 * pontos * 25.4 / 72; };
  const std::string mes = TabelaMeses()[static_cast<std::size_t>(antes.mes - 1)];
  const std::size_t brancosMes = mes.find_first_not_of(' ');
  struct Esperada {
    std::string texto;
    double xmm, ymm;
  } esperadas[] = {
      {"(1,234.56)", 110 + brancos(8, 14), 2},
      {"UM", 20, 10},
      {"CINQUENTA", -1, 10},
      {"SEIS", 5, 16},
      {"Salão", 5, 22},
      {"SAO", 75, 29},
      {DoisDigitos(antes.dia), 109, 29},
      {mes.substr(brancosMes, mes.find(' ', brancosMes) - brancosMes), 120 + brancos(brancosMes, 9),
       29},
      {"BOM", 115, 55},
      {"05/01/25", -1, 55},
  };
  if (antes.dia != depois.dia) GTEST_SKIP() << "a data mudou durante o teste";
  for (const auto& e : esperadas) {
    const teste::Palavra* achada = nullptr;
    for (const auto& p : palavras) {
      if (p.texto == e.texto) achada = &p;
    }
    ASSERT_NE(achada, nullptr) << e.texto;
    if (e.xmm >= 0) {
      EXPECT_NEAR(achada->x0, e.xmm, 0.5) << e.texto;
    }
    EXPECT_NEAR(achada->y0, e.ymm, 0.5) << e.texto;
  }
}

}  // namespace
}  // namespace quorvelt
