// The command-line host with no terminal, as scripts and CI run it.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::Modprint;

class Cli : public ::testing::Test {
 protected:
  DirTemp dir;
  std::string ini = dir / "q.ini";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", ini}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(Cli, SemOperadorAPerguntaParaComStatus2SemGravarNada) {
  const auto s = Modprint({"ativo"}, env);
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.err.find("Emite impressão de caixinha ?\n"), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("--sim"), std::string::npos) << s.err;
  EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(Cli, SimENaoRespondemAPergunta) {
  for (const auto& [opcao, valor] : {std::pair{"--sim", "S"}, std::pair{"--nao", "N"}}) {
    std::filesystem::remove(ini);
    const auto s = Modprint({opcao, "ativo"}, env);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "Emite impressão de caixinha ?\n");
    EXPECT_EQ(Modprint({"config", "Salao", "FlaCaixinha"}, env).out, std::string(valor) + "\n");
  }
  // Asked once: the next start asks nothing and needs no answer.
  const auto s = Modprint({"ativo"}, env);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
}

TEST_F(Cli, Config) {
  ASSERT_EQ(Modprint({"--sim", "ativo"}, env).status, 0);
  EXPECT_EQ(Modprint({"config", "Impressora", "Comm"}, env).out, "9600,n,8,1\n");
  const auto falta = Modprint({"config", "Impressora", "Nada"}, env);
  EXPECT_EQ(falta.status, 1);
  EXPECT_EQ(falta.out, "");
  EXPECT_EQ(Modprint({"config", "Impressora", "Lista de Cheque", "-1"}, env).status, 0);
  EXPECT_EQ(Modprint({"config", "Impressora", "Lista de Cheque"}, env).out, "-1\n");
  const auto lista = Modprint({"config"}, env);
  EXPECT_NE(lista.out.find("Impressora/Comm=9600,n,8,1\n"), std::string::npos) << lista.out;
  EXPECT_NE(lista.out.find("Impressora/Lista de Cheque=-1\n"), std::string::npos) << lista.out;
  EXPECT_EQ(Modprint({"config", "Impressora"}, env).status, 2);
}

TEST_F(Cli, UsoEAjuda) {
  const auto ajuda = Modprint({"--help"}, env);
  EXPECT_EQ(ajuda.status, 0);
  EXPECT_NE(ajuda.out.find("ativo"), std::string::npos);
  EXPECT_NE(ajuda.out.find("config"), std::string::npos);
  EXPECT_EQ(Modprint({"ativo", "--help"}, env).status, 0);
  EXPECT_EQ(Modprint({}, env).status, 2);
  EXPECT_EQ(Modprint({"voar"}, env).status, 2);
  EXPECT_EQ(Modprint({"--talvez", "ativo"}, env).status, 2);
  EXPECT_EQ(Modprint({"--sim", "ativo", "x"}, env).status, 2);
  EXPECT_FALSE(std::filesystem::exists(ini)) << "usage errors touch nothing";
}

}  // namespace
}  // namespace quorvelt

namespace quorvelt {
namespace {

// A DISPLAY that names no running server (a closed session): the program neither aborts nor
// waits on an invisible window; the operator is asked on the console.
TEST_F(Cli, TelaQueNaoRespondeVaiParaOConsole) {
  env["DISPLAY"] = ":31999";
  const auto parametros = Modprint({"--sim", "parametros"}, env);
  EXPECT_EQ(parametros.status, 2) << parametros.err;
  EXPECT_NE(parametros.err.find("não há tela"), std::string::npos) << parametros.err;
  EXPECT_FALSE(std::filesystem::exists(ini));
  const auto ativo = Modprint({"--sim", "ativo"}, env);
  EXPECT_EQ(ativo.status, 0) << ativo.err;
  EXPECT_NE(ativo.err.find("Emite impressão de caixinha ?\n"), std::string::npos) << ativo.err;
  EXPECT_EQ(Modprint({"config", "Salao", "FlaCaixinha"}, env).out, "S\n");
}

}  // namespace
}  // namespace quorvelt
