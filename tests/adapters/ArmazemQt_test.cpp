#include "adapters/ArmazemQt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Falha.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;

TEST(ArmazemQt, TextosVoltamExatamente) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  const std::pair<const char*, const char*> casos[] = {
      {"Comm", "9600,n,8,1"},    {"Lista de Cheque", "2"},  {"Vazio", ""},
      {"Aspas", "a \"b\" c"},    {"Arroba", "@Variant(x)"}, {"Igual", "a=b;c"},
      {"Acento", "Salão Ótimo"}, {"Brancos", "  x  "},      {"Barra", "a\\b/c"},
  };
  {
    ArmazemQt a(arquivo);
    for (const auto& [k, v] : casos) a.Grava("Impressora", k, v);
  }
  ArmazemQt b(arquivo);
  for (const auto& [k, v] : casos) EXPECT_EQ(b.Le("Impressora", k, "?"), v) << k;
  EXPECT_EQ(b.Le("Impressora", "Falta", "padrao"), "padrao");
}

TEST(ArmazemQt, ArquivoEditadoAMaoSemAspas) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  fakes::GravaArquivo(arquivo, "[Impressora]\nComm=9600,n,8,1\nCaixinha=0\n[Salao]\nSerial=3\n");
  ArmazemQt a(arquivo);
  EXPECT_EQ(a.Le("Impressora", "Comm", ""), "9600,n,8,1");
  EXPECT_EQ(a.Le("Impressora", "Caixinha", ""), "0");
  EXPECT_EQ(a.Le("Salao", "Serial", ""), "3");
}

TEST(ArmazemQt, VariavelDeAmbienteEscolheOArquivo) {
  DirTemp d;
  const std::string arquivo = d / "outro.ini";
  setenv("QUORVELT_CONFIG", arquivo.c_str(), 1);
  {
    ArmazemQt a;
    a.Grava("Salao", "FlaCaixinha", "S");
    EXPECT_EQ(a.Arquivo(), arquivo);
  }
  unsetenv("QUORVELT_CONFIG");
  EXPECT_NE(fakes::LeArquivo(arquivo).find("FlaCaixinha=S"), std::string::npos);
}

TEST(ArmazemQt, FalhaAoGravarDeixaOArquivoInteiro) {
  if (geteuid() == 0) {
    // Root writes through permissions; a directory that cannot hold the temporary file does
    // the same job: make the store a path under a regular file.
    DirTemp d;
    fakes::GravaArquivo(d / "arquivo", "x");
    ArmazemQt a(d / "arquivo/q.ini");
    EXPECT_THROW(a.Grava("Salao", "Serial", "1"), Falha);
    EXPECT_EQ(fakes::LeArquivo(d / "arquivo"), "x");
    return;
  }
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  { ArmazemQt(arquivo).Grava("Salao", "Serial", "1"); }
  const std::string antes = fakes::LeArquivo(arquivo);
  chmod(d.path().c_str(), 0500);
  chmod(arquivo.c_str(), 0400);
  ArmazemQt a(arquivo);
  EXPECT_THROW(a.Grava("Salao", "Serial", "2"), Falha);
  chmod(d.path().c_str(), 0700);
  EXPECT_EQ(fakes::LeArquivo(arquivo), antes);
}

TEST(ArmazemQt, DoisProcessosGravandoNaoPerdemChave) {
  DirTemp d;
  const std::string arquivo = d / "q.ini";
  constexpr int kProcessos = 8, kChaves = 6;
  std::vector<std::thread> ts;
  for (int p = 0; p < kProcessos; ++p) {
    ts.emplace_back([&, p] {
      for (int k = 0; k < kChaves; ++k) {
        const std::string chave = "P" + std::to_string(p) + "K" + std::to_string(k);
        const auto s = fakes::Modprint({"config", "Teste", chave, chave + "=valor"},
                                       {{"QUORVELT_CONFIG", arquivo}});
        EXPECT_EQ(s.status, 0) << s.err;
      }
    });
  }
  for (auto& t : ts) t.join();
  ArmazemQt a(arquivo);
  for (int p = 0; p < kProcessos; ++p) {
    for (int k = 0; k < kChaves; ++k) {
      const std::string chave = "P" + std::to_string(p) + "K" + std::to_string(k);
      EXPECT_EQ(a.Le("Teste", chave, "perdida"), chave + "=valor");
    }
  }
  // Nothing but the store (and its lock) is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(d.path())) {
    const auto nome = e.path().filename().string();
    EXPECT_TRUE(nome == "q.ini" || nome == "q.ini.lock") << nome;
  }
}

}  // namespace
}  // namespace quorvelt
