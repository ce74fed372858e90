// The undo slots a killed process runs on its way out: each kept action runs once, with the
// bytes it was registered with; a released one never runs; what does not fit is refused, so the
// caller knows nothing will be undone for it.

#include "platform/Desfazer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quorvelt::desfazer {
namespace {

std::vector<std::string> gFeitos;

void Anota(int numero, const unsigned char* dados) {
  gFeitos.push_back(std::to_string(numero) + ":" + reinterpret_cast<const char*>(dados));
}

class Desfazer : public testing::Test {
 protected:
  void SetUp() override {
    Agora();  // no slot left by another test
    gFeitos.clear();
  }
};

TEST_F(Desfazer, CadaAcaoGuardadaRodaUmaVezComOsSeusDados) {
  std::string caminho = "/pasta/.documento.abc";
  const int a = Registra(Anota, 3, caminho.c_str(), caminho.size() + 1);
  const int b = Registra(Anota, 7, "linha", 6);
  const int c = Registra(Anota, 9, "solta", 6);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  caminho.assign(caminho.size(), 'x');  // the slot holds its own copy
  Solta(c);
  Agora();
  std::sort(gFeitos.begin(), gFeitos.end());
  EXPECT_EQ(gFeitos, (std::vector<std::string>{"3:/pasta/.documento.abc", "7:linha"}));
  gFeitos.clear();
  Agora();
  EXPECT_TRUE(gFeitos.empty());
  Solta(a);  // after the action ran, or twice: nothing happens
  Solta(-1);
}

TEST_F(Desfazer, OQueNaoCabeERecusado) {
  const std::string grande(kTamanhoDados + 1, 'g');
  EXPECT_EQ(Registra(Anota, 1, grande.data(), grande.size()), -1);
  EXPECT_EQ(Registra(nullptr, 1, "x", 2), -1);

  std::vector<int> vagas;
  for (int i = 0; i < kVagas; ++i) vagas.push_back(Registra(Anota, i, "v", 2));
  for (int v : vagas) EXPECT_GE(v, 0);
  EXPECT_EQ(Registra(Anota, 99, "cheia", 6), -1);
  // A slot let go is taken again.
  Solta(vagas[5]);
  EXPECT_EQ(Registra(Anota, 100, "de novo", 8), vagas[5]);
  Agora();
  EXPECT_EQ(gFeitos.size(), static_cast<std::size_t>(kVagas));
  EXPECT_NE(std::find(gFeitos.begin(), gFeitos.end(), "100:de novo"), gFeitos.end());
  EXPECT_EQ(std::find(gFeitos.begin(), gFeitos.end(), "5:v"), gFeitos.end());
}

}  // namespace
}  // namespace quorvelt::desfazer
