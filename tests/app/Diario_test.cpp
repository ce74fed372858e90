// The journal from the command line: a key given twice prints once, and a journal that cannot
// be opened stops only the documents with a key.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::LeArquivo;
using fakes::Modprint;

std::size_t Conta(const std::string& s, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t i = 0; (i = s.find(trecho, i)) != std::string::npos; i += trecho.size()) ++n;
  return n;
}

// A PPLA card on "LPT1:" mapped to a file.
class DiarioCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::GravaArquivo(lpt1, "");
    for (const auto& [s, k, v] :
         {std::tuple{"Salao", "FlaCaixinha", "S"}, std::tuple{"ImpCart", "Tipo", "2"},
          std::tuple{"Portas", "LPT1", lpt1.c_str()}}) {
      ASSERT_EQ(Modprint({"config", s, k, v}, env).status, 0);
    }
  }
  DirTemp dir;
  std::string lpt1 = dir / "lpt1.bin";
  std::map<std::string, std::string> env{{"QUORVELT_CONFIG", dir / "q.ini"},
                                         {"XDG_STATE_HOME", dir / "estado"},
                                         {"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""}};
};

TEST_F(DiarioCli, ChaveDuasVezesUmDocumento) {
  const auto primeira = Modprint({"--chave", "cart-000123", "carteirinha", "123", "Ana"}, env);
  EXPECT_EQ(primeira.status, 0) << primeira.err;
  EXPECT_EQ(primeira.err, "");
  const auto segunda = Modprint({"--chave", "cart-000123", "carteirinha", "123", "Ana"}, env);
  EXPECT_EQ(segunda.status, 0) << segunda.err;
  EXPECT_NE(segunda.err.find("já impresso"), std::string::npos) << segunda.err;
  EXPECT_EQ(Conta(LeArquivo(lpt1), "\x02L\r\n"), 1u);
  // Another key, or none, is another document.
  EXPECT_EQ(Modprint({"--chave", "cart-000124", "carteirinha", "123", "Ana"}, env).status, 0);
  EXPECT_EQ(Modprint({"carteirinha", "123", "Ana"}, env).status, 0);
  EXPECT_EQ(Conta(LeArquivo(lpt1), "\x02L\r\n"), 3u);
  EXPECT_TRUE(std::filesystem::exists(dir / "estado/quorvelt/diario.sqlite"));
}

TEST_F(DiarioCli, ChaveSemValorEErroDeUso) {
  const auto s = Modprint({"--chave"}, env);
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.err.find("--chave pede uma CHAVE"), std::string::npos) << s.err;
  EXPECT_EQ(Modprint({"--chave", "", "carteirinha", "1", "A"}, env).status, 2);
  EXPECT_EQ(LeArquivo(lpt1), "");
}

TEST_F(DiarioCli, DiarioInalcancavel) {
  // Its folder is a file: the journal cannot be made.
  fakes::GravaArquivo(dir / "estado", "");
  const auto sem = Modprint({"carteirinha", "123", "Ana"}, env);
  EXPECT_EQ(sem.status, 0) << sem.err;
  EXPECT_EQ(Conta(sem.err, "quorvelt: aviso: "), 1u) << sem.err;
  EXPECT_NE(sem.err.find("os documentos sem chave são impressos sem o diário"), std::string::npos);
  const auto com = Modprint({"--chave", "k", "carteirinha", "123", "Ana"}, env);
  EXPECT_EQ(com.status, 1);
  EXPECT_NE(com.err.find("não pôde ser criada"), std::string::npos) << com.err;
  EXPECT_NE(com.err.find("(erro 30016)"), std::string::npos) << com.err;
  EXPECT_EQ(Conta(LeArquivo(lpt1), "\x02L\r\n"), 1u);
}

}  // namespace
}  // namespace quorvelt
