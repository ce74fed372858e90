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
  const auto s = Modprint({"extenso", "1000", "2.675", "0", "1234,56"}, env);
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
