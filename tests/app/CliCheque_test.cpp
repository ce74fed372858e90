// The extenso and cheque verbs of the command-line host, run as a program.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Erros.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::Modprint;

class CliCheque : public ::testing::Test {
 protected:
  DirTemp dir;
  std::string ini = dir / "q.ini";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", ini}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(CliCheque, ExtensoUmaLinhaPorValorSemTocarNaConfiguracao) {
  const auto s = Modprint({"extenso", "1000", "2.675", "0", "1 234"}, env);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out,
            "um mil rEais \n"
            "doIs rEais e seSseNta e oIto ceNtAvos\n"
            "\n"
            "um mil e dUzeNtos e triNta e quAtro rEais\n");
  EXPECT_EQ(s.err, "");
  EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(CliCheque, ExtensoRecusaSoOValorRuim) {
  const auto s = Modprint({"extenso", "1", "-5", "100000000000", "2"}, env);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, "um rEal\ndoIs rEais\n");
  EXPECT_EQ(s.err, "modprint extenso: \"-5\": " + erro::Mensagem(erro::kValorNegativo) +
                       " (erro 30001)\n"
                       "modprint extenso: \"100000000000\": " +
                       erro::Mensagem(erro::kValorGrande) + " (erro 30002)\n");
}

// "1234,56" is read as the check reads it: not a number, so no line, where its prefix would
// have written "um mil e dUzeNtos e triNta e quAtro rEais".
TEST_F(CliCheque, ExtensoRecusaOTextoQueNaoEhNumero) {
  const auto s = Modprint({"extenso", "1", "1234,56", "1e3", "2"}, env);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, "um rEal\ndoIs rEais\n");
  const std::string dica =
      "\" não é um número (o separador decimal é o ponto, sem separador de milhar: 1234.56) "
      "(erro 30021)\n";
  EXPECT_EQ(s.err, "modprint extenso: \"1234,56\": O valor \"1234,56" + dica +
                       "modprint extenso: \"1e3\": O valor \"1e3" + dica);
}

// The check of an amount in the locale's form is refused before the operator is asked for a
// leaf, and nothing reaches the printer; the status is 1 and the reason is on stderr.
TEST_F(CliCheque, ChequeComVirgulaDecimalFalhaAntesDoAviso) {
  const std::string imp = dir / "impressoras";
  std::filesystem::create_directories(imp + "/ImpChq");
  std::filesystem::create_directories(imp + "/Padrao");
  fakes::GravaArquivo(imp + "/default", "Padrao\n");
  fakes::GravaArquivo(
      ini, "[Salao]\nFlaCaixinha=N\n[Sistema]\nImpressoras=" + imp + "\n[Impressora]\nCheque=1\n");
  for (const char* valor : {"12,50", "1.234,56", ""}) {
    const auto s = Modprint({"cheque", valor, "20250105", "7", "Ana"}, env);
    EXPECT_EQ(s.status, 1) << valor;
    EXPECT_EQ(s.err.find("Coloque o cheque"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("mSubImprimeCheque devolveu False: O valor \"" + std::string(valor) +
                         "\" não é um número (o separador decimal é o ponto"),
              std::string::npos)
        << s.err;
    EXPECT_TRUE(std::filesystem::is_empty(imp + "/ImpChq")) << valor;
  }
  const auto ok = Modprint({"cheque", "12.50", "20250105", "7", "Ana"}, env);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(std::filesystem::exists(imp + "/ImpChq/0001.pdf"));
}

TEST_F(CliCheque, ErrosDeUso) {
  const std::vector<std::vector<std::string>> casos{
      {"extenso"}, {"cheque", "1", "20250105", "3"}, {"cheque", "1", "20250105", "3", "X", "Y"}};
  for (const auto& args : casos) {
    const auto s = Modprint(args, env);
    EXPECT_EQ(s.status, 2) << args.size();
    EXPECT_EQ(s.out, "");
    EXPECT_NE(s.err.find("uso: modprint " + args[0]), std::string::npos) << s.err;
    EXPECT_FALSE(std::filesystem::exists(ini));
  }
}

}  // namespace
}  // namespace quorvelt
