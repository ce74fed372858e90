#include "devices/TestePortas.h"

#include <gtest/gtest.h>

#include "platform/Erros.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

// Ports 1 to 4 in order; each is set up as settings, number, open; a port that cannot be
// opened shows the table's message for the number and is closed; the others get the text and
// are closed; the test always goes on.
TEST(TestaPortas, QuatroPortasEmOrdemComAvisoEFechamento) {
  fakes::Bancada b;
  b.serial.existentes = {2, 3};
  b.operador.diario = nullptr;  // the journal keeps only the port's calls and the boxes' order
  std::vector<std::string> ordem;
  b.operador.aoMostrar = [&](const std::string& t) { ordem.push_back("caixa " + t); };
  b.serial.diario = &ordem;
  EXPECT_EQ(TestaPortas(b.serial, "4800,e,7,1", b.operador, b.eventos), 2);

  const std::string falta = "caixa " + erro::Mensagem(erro::kPortaInexistente);
  auto abre = [](int p) {
    return std::vector<std::string>{"caixa Tecle OK para testar a porta : " + std::to_string(p),
                                    "serial Settings 4800,e,7,1",
                                    "serial CommPort " + std::to_string(p), "serial PortOpen true"};
  };
  std::vector<std::string> esperado;
  for (int p = 1; p <= 4; ++p) {
    auto a = abre(p);
    esperado.insert(esperado.end(), a.begin(), a.end());
    if (p == 2 || p == 3) {
      esperado.insert(esperado.end(), {"serial OutBufferSize",
                                       "serial Output TESTE<0D><0A>TESTE<0D><0A>TESTE<0D><0A>"
                                       "TESTE<0D><0A>TESTE<0D><0A>TESTE<0D><0A>",
                                       "serial OutBufferCount 0"});
    } else {
      esperado.push_back(falta);
    }
    esperado.push_back("serial PortOpen false");
  }
  EXPECT_EQ(ordem, esperado);
  EXPECT_EQ(b.serial.recebido, TextoTeste() + TextoTeste());
  EXPECT_EQ(TextoTeste().size(), 42u);
}

}  // namespace
}  // namespace quorvelt
