// The extenso and cheque verbs of the command-line host, run as a program.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Erros.h"

namespace {

namespace fs = std::filesystem;

struct Saida {
  int status = -1;
  std::string out, err;
};

std::string Le(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class Verbos : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/quorvelt-verbos-XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    dir_ = modelo;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `args` is already quoted for the shell. The store is a private file that must stay untouched
  // by extenso.
  Saida Roda(const std::string& args) {
    const std::string cmd = "QUORVELT_CONFIG='" + (dir_ / "config.ini").string() + "' '" +
                            QUORVELT_BUILD_DIR "/modprint' " + args + " >'" +
                            (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() +
                            "' </dev/null";
    const int r = std::system(cmd.c_str());
    Saida s;
    s.status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
    s.out = Le(dir_ / "out");
    s.err = Le(dir_ / "err");
    return s;
  }
  fs::path dir_;
};

TEST_F(Verbos, ExtensoUmaLinhaPorValor) {
  const Saida s = Roda("extenso 1000 2.675 0 '1234,56'");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out,
            "um mil rEais \n"
            "doIs rEais e seSseNta e oIto ceNtAvos\n"
            "\n"
            "um mil e dUzeNtos e triNta e quAtro rEais\n");
  EXPECT_EQ(s.err, "");
  EXPECT_FALSE(fs::exists(dir_ / "config.ini"));
}

TEST_F(Verbos, ExtensoRecusaSoOValorRuim) {
  const Saida s = Roda("extenso 1 -5 100000000000 2");
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, "um rEal\ndoIs rEais\n");
  EXPECT_EQ(s.err, "modprint extenso: \"-5\": " +
                       quorvelt::erro::Mensagem(quorvelt::erro::kValorNegativo) +
                       " (erro 30001)\n"
                       "modprint extenso: \"100000000000\": " +
                       quorvelt::erro::Mensagem(quorvelt::erro::kValorGrande) + " (erro 30002)\n");
}

TEST_F(Verbos, ErrosDeUso) {
  for (const char* args : {"extenso", "cheque 1 20250105 3", "cheque 1 20250105 3 X Y"}) {
    const Saida s = Roda(args);
    EXPECT_EQ(s.status, 2) << args;
    EXPECT_EQ(s.out, "") << args;
    EXPECT_NE(s.err.find("uso: modprint "), std::string::npos) << args;
  }
}

}  // namespace
