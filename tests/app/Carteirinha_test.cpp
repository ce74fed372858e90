// The card verbs of the command-line host, on a store file and LPT1 mapped to a file.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::LeArquivo;
using fakes::Modprint;

class VerbosCarteirinha : public ::testing::Test {
 protected:
  void Configura(const std::string& tipo, const std::string& lpt1) {
    ASSERT_EQ(Modprint({"config", "Salao", "FlaCaixinha", "S"}, env).status, 0);
    // By hand: `config` refuses a type outside the list, which a test stores.
    fakes::GravaAMao(ini, "ImpCart", "Tipo", tipo);
    ASSERT_EQ(Modprint({"config", "Portas", "LPT1", lpt1}, env).status, 0);
  }

  DirTemp dir;
  std::string ini = dir / "q.ini";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", ini}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(VerbosCarteirinha, Barras) {
  const auto s = Modprint({"barras", "12", "123", ""}, env);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "00001001000011100\n000001001010010111000010100\n0000100\n");
  // A code with anything but digits prints no line (its letters would be bars of 0) and the
  // verb gives 1; "-1" is an argument like any other, not an option.
  const auto letras = Modprint({"barras", "12A", "1", "-1"}, env);
  EXPECT_EQ(letras.status, 1);
  EXPECT_EQ(letras.out, "00000100101001100\n");
  EXPECT_NE(letras.err.find("\"12A\": só algarismos"), std::string::npos) << letras.err;
  EXPECT_NE(letras.err.find("\"-1\": só algarismos"), std::string::npos) << letras.err;
  // 6553 digits are 32777 elements: more than a page position can count. The others print.
  const auto longo = Modprint({"barras", "12", std::string(6553, '9'), "1"}, env);
  EXPECT_EQ(longo.status, 1);
  EXPECT_EQ(longo.out, "00001001000011100\n00000100101001100\n");
  EXPECT_NE(longo.err.find("grande demais"), std::string::npos) << longo.err;
  EXPECT_EQ(Modprint({"barras", std::string(6552, '9')}, env).out.size(), 32767u + 1);
  EXPECT_EQ(Modprint({"barras"}, env).status, 2);
  EXPECT_FALSE(std::filesystem::exists(ini)) << "barras touches no store";
}

TEST_F(VerbosCarteirinha, CarteirinhaPplaEmArquivo) {
  const std::string lpt1 = dir / "lpt1.prn";
  fakes::GravaArquivo(lpt1, "");
  Configura("2", lpt1);
  const auto s = Modprint({"carteirinha", " 12 ", " Conceição "}, env);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.err, "");
  const std::string cartao = LeArquivo(lpt1);
  EXPECT_EQ(cartao,
            "\x02KI7\x01\r\n\x02L\r\nD11\r\n190000300950030Concei\xE7\xE3o\r\n"
            "1D5300000150095"
            "12\r\nE\r\n");

  // A type that names no device prints nothing: the component's True, the program's 3 with the
  // reason.
  Configura("4", lpt1);
  const auto nada = Modprint({"carteirinha", "12", "ANA"}, env);
  EXPECT_EQ(nada.status, 3);
  EXPECT_EQ(nada.err,
            "modprint carteirinha: mSubImprimeCarteirinha devolveu True sem imprimir: Nenhum "
            "aparelho escolhido para este documento: nada foi impresso (ImpCart/Tipo = 4) "
            "(erro 30006)\n");
  EXPECT_EQ(LeArquivo(lpt1), cartao);

  // A missing device: False with no message to the operator, the reason in one line of the
  // program's, and nothing created in its place.
  Configura("2", dir / "nao-existe");
  const auto falha = Modprint({"carteirinha", "12", "ANA"}, env);
  EXPECT_EQ(falha.status, 1);
  EXPECT_EQ(falha.err,
            "modprint carteirinha: mSubImprimeCarteirinha devolveu False: Erro na porta "
            "paralela LPT1: ao abrir " +
                (dir / "nao-existe") + ": o dispositivo não existe (erro 8030)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "nao-existe"));
}

TEST_F(VerbosCarteirinha, CarteirinhaUso) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"carteirinha"},
                                               {"carteirinha", "12"},
                                               {"carteirinha", "12", "ANA", "x"}}) {
    EXPECT_EQ(Modprint(args, env).status, 2) << args.size();
  }
  EXPECT_FALSE(std::filesystem::exists(ini)) << "usage errors touch nothing";
}

}  // namespace
}  // namespace quorvelt
