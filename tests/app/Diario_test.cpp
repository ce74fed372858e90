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

TEST_F(DiarioCli, ListaFiltraEResolve) {
  ASSERT_EQ(Modprint({"carteirinha", "1", "Ana"}, env).status, 0);
  ASSERT_EQ(Modprint({"--chave", "k", "carteirinha", "2", "Bia"}, env).status, 0);
  std::filesystem::remove(lpt1);  // "LPT1:" is never created: the card fails
  ASSERT_EQ(Modprint({"carteirinha", "3", "Caio"}, env).status, 1);
  fakes::GravaArquivo(lpt1, "");

  const auto todos = Modprint({"diario"}, env);
  ASSERT_EQ(todos.status, 0) << todos.err;
  std::vector<std::string> linhas;
  for (std::size_t i = 0, fim; (fim = todos.out.find('\n', i)) != std::string::npos; i = fim + 1)
    linhas.push_back(todos.out.substr(i, fim - i));
  ASSERT_EQ(linhas.size(), 3u) << todos.out;
  EXPECT_EQ(linhas[0].rfind("3  ", 0), 0u) << linhas[0];
  EXPECT_NE(linhas[0].find("  carteirinha  falhou  LPT1  carteirinha 3  motivo: "),
            std::string::npos)
      << linhas[0];
  EXPECT_NE(linhas[1].find("  carteirinha  entregue  LPT1 (" + lpt1 + ")  carteirinha 2  chave k"),
            std::string::npos)
      << linhas[1];
  EXPECT_EQ(linhas[2].rfind("1  ", 0), 0u) << linhas[2];

  const auto falhos = Modprint({"diario", "--estado", "falhou"}, env);
  EXPECT_EQ(falhos.out.find('\n'), falhos.out.size() - 1) << falhos.out;
  EXPECT_EQ(Modprint({"diario", "--estado", "em-duvida"}, env).out, "");
  EXPECT_EQ(Modprint({"diario", "--desde", "2000-01-01", "--limite", "1"}, env).out,
            linhas[0] + "\n");
  EXPECT_EQ(Modprint({"diario", "--desde", "2h"}, env).out, todos.out);
  EXPECT_EQ(Modprint({"diario", "--desde", "2999-01-01 00:00"}, env).out, "");

  const auto json = Modprint({"diario", "--json", "--estado", "entregue"}, env);
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(json.out.rfind("[\n  {\"id\": 2, \"chave\": \"k\", \"tipo\": \"carteirinha\", "
                           "\"estado\": \"entregue\", \"aparelho\": \"LPT1\", ",
                           0),
            0u)
      << json.out;
  EXPECT_NE(json.out.find("{\"id\": 1, \"chave\": null, "), std::string::npos) << json.out;
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
  EXPECT_EQ(Modprint({"diario", "--json", "--estado", "em-duvida"}, env).out, "[]\n");

  // The operator saw that card 2 did not come out: its key prints it again, pointing to it.
  const auto resolve = Modprint({"diario", "resolve", "2", "nao-impresso"}, env);
  EXPECT_EQ(resolve.status, 0) << resolve.err;
  EXPECT_EQ(resolve.out.rfind("diário nº 2: falhou", 0), 0u) << resolve.out;
  ASSERT_EQ(Modprint({"--chave", "k", "carteirinha", "2", "Bia"}, env).status, 0);
  EXPECT_EQ(Conta(LeArquivo(lpt1), "\x02L\r\n"), 1u);  // the file made again after card 3
  EXPECT_NE(Modprint({"diario", "--limite", "1"}, env).out.find("chave k  de novo do nº 2"),
            std::string::npos);

  for (const std::vector<std::string>& errado :
       {std::vector<std::string>{"diario", "resolve", "99", "impresso"}}) {
    const auto s = Modprint(errado, env);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "modprint diario: não há documento nº 99 no diário\n");
  }
  for (const std::vector<std::string>& uso :
       std::vector<std::vector<std::string>>{{"diario", "--estado", "duvida"},
                                             {"diario", "--desde", "ontem"},
                                             {"diario", "--limite", "0"},
                                             {"diario", "resolve", "2", "talvez"},
                                             {"diario", "resolve", "x", "impresso"},
                                             {"diario", "--xml"}}) {
    EXPECT_EQ(Modprint(uso, env).status, 2) << uso[1];
  }
}

TEST_F(DiarioCli, OTesteDoTecnicoTambemTemSuaLinha) {
  const auto s = Modprint({"testar", "LPT1"}, env);
  ASSERT_EQ(s.status, 0) << s.err;
  const auto json = Modprint({"diario", "--json"}, env).out;
  EXPECT_NE(json.find("\"tipo\": \"teste\", \"estado\": \"entregue\", \"aparelho\": \"LPT1\", "
                      "\"endereco\": \"" +
                      lpt1 + "\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"resumo\": \"teste de LPT1\""), std::string::npos) << json;
}

TEST_F(DiarioCli, ORastroLevaONumeroDoDocumento) {
  env["QUORVELT_RASTRO"] = dir / "rastro.txt";
  ASSERT_EQ(Modprint({"carteirinha", "1", "Ana"}, env).status, 0);
  ASSERT_EQ(Modprint({"carteirinha", "2", "Bia"}, env).status, 0);
  const std::string rastro = LeArquivo(dir / "rastro.txt");
  // The bytes of each card go under its row's number; the opening before it under none.
  EXPECT_NE(rastro.find("] doc 1 LPT1: envia "), std::string::npos) << rastro;
  EXPECT_NE(rastro.find("] doc 2 LPT1: envia "), std::string::npos) << rastro;
  EXPECT_EQ(rastro.find("] doc 3 "), std::string::npos) << rastro;
  EXPECT_NE(rastro.find("] LPT1: "), std::string::npos) << rastro;
}

}  // namespace
}  // namespace quorvelt
