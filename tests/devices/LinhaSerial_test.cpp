#include "devices/LinhaSerial.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {
namespace {

TEST(LeSettings, TextosAceitos) {
  struct Caso {
    const char* texto;
    int velocidade;
    char paridade;
    int dados;
    int paradasVezes2;
    double bytesPorSegundo;  // start bit, data, parity, stop bits
  };
  const Caso casos[] = {
      {"9600,n,8,1", 9600, 'n', 8, 2, 960.0},
      {" 9600 ,\tN, 8 ,1 ", 9600, 'n', 8, 2, 960.0},
      {"115200,E,7,2", 115200, 'e', 7, 4, 10472.727272727272},
      {"110,o,5,1.5", 110, 'o', 5, 3, 12.941176470588236},
      {"300,m,6,2", 300, 'm', 6, 4, 30.0},
      {"1200,s,8,1", 1200, 's', 8, 2, 109.09090909090909},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    const LinhaSerial l = LeSettings(c.texto);
    EXPECT_EQ(l.velocidade, c.velocidade);
    EXPECT_EQ(l.paridade, c.paridade);
    EXPECT_EQ(l.dados, c.dados);
    EXPECT_EQ(l.paradasVezes2, c.paradasVezes2);
    EXPECT_DOUBLE_EQ(l.BytesPorSegundo(), c.bytesPorSegundo);
  }
}

TEST(LeSettings, TextosRecusados) {
  for (const char* texto : {"",           "9600",         "9600,n,8",    "9600,n,8,1,1",
                            "9601,n,8,1", "0,n,8,1",      "-9600,n,8,1", "230400,n,8,1",
                            "abc,n,8,1",  "9600,x,8,1",   "9600,nn,8,1", "9600,,8,1",
                            "9600,n,4,1", "9600,n,9,1",   "9600,n,8,3",  "9600,n,8,0",
                            "9600,n,8,",  "9600,n,8,1.5", "9600,n,5,2",  "9600;n;8;1"}) {
    SCOPED_TRACE(texto);
    try {
      LeSettings(texto);
      ADD_FAILURE() << "aceito";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kValorInvalido);
      EXPECT_EQ(f.descricao().rfind(erro::Mensagem(erro::kValorInvalido), 0), 0u);
    }
  }
}

}  // namespace
}  // namespace quorvelt
