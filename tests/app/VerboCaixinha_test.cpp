// modprint caixinha with no terminal: argument groups and the exit status of each way out.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::Modprint;

class VerboCaixinha : public ::testing::Test {
 protected:
  // A store that has already been asked the tip-slip question, on device `aparelho`, with no
  // printer installed.
  void Prepara(const char* aparelho) {
    std::filesystem::create_directory(dir / "impressoras");
    for (const auto& [secao, chave, valor] :
         {std::tuple{"Salao", "FlaCaixinha", "S"}, std::tuple{"Impressora", "Caixinha", aparelho},
          std::tuple{"Sistema", "Impressoras", ""}}) {
      const std::string v = *valor ? valor : dir / "impressoras";
      ASSERT_EQ(Modprint({"config", secao, chave, v}, env).status, 0);
    }
  }

  DirTemp dir;
  std::string ini = dir / "q.ini";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", ini}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(VerboCaixinha, ArgumentosForaDeGruposDeQuatro) {
  const std::vector<std::vector<std::string>> casos{
      {}, {"Salao", "1", "2"}, {"Salao", "1", "2", "Ana", "Outro"}, {"a", "b", "c", "d", "e", "f"}};
  for (const auto& resto : casos) {
    std::vector<std::string> args{"caixinha"};
    args.insert(args.end(), resto.begin(), resto.end());
    const auto s = Modprint(args, env);
    EXPECT_EQ(s.status, 2) << resto.size();
    EXPECT_NE(s.err.find("uso: modprint caixinha SALAO CODIGO VALOR PROF"), std::string::npos)
        << s.err;
  }
  EXPECT_FALSE(std::filesystem::exists(ini)) << "a usage error creates no control";
}

TEST_F(VerboCaixinha, InicioFalsoParaLogo) {
  // Device 2 prints nothing and its begin answers False, with no message.
  Prepara("2");
  const auto s = Modprint({"caixinha", "Salao", "1", "2", "Ana"}, env);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.err, "");

  // No "ImpCheque": the message once, and the batch stops there.
  Prepara("1");
  const auto e = Modprint({"caixinha", "Salao", "1", "2", "Ana", "Salao", "1", "3", "Bia"}, env);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "Não existe uma impressora chamado \"ImpCheque\" Configurado\n");
}

TEST_F(VerboCaixinha, LoteSerialSemPortaEscolhidaDaFalso) {
  Prepara("0");
  ASSERT_EQ(Modprint({"config", "Salao", "Serial", "-1"}, env).status, 0);
  const auto s = Modprint({"caixinha", "Salao", "1", "2", "Ana"}, env);
  EXPECT_EQ(s.status, 1);
}

}  // namespace
}  // namespace quorvelt
