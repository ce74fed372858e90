// The system's words for a file, a folder or a connection, as the operator reads them: the one
// errno table says each in Portuguese, and a number it has no words for as a number.

#include "adapters/system/Motivos.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvelt {
namespace {

TEST(MotivosDeArquivo, CadaErroEmPortugues) {
  struct Caso {
    int erro;
    const char* texto;
  };
  const Caso casos[] = {
      {ENOENT, "o arquivo ou a pasta não existe"},
      {EACCES, "sem permissão de acesso"},
      {EPERM, "o sistema não permite a operação nesse arquivo ou pasta"},
      {EROFS, "o disco só permite leitura"},
      {ENOSPC, "não há espaço no disco"},
      {EDQUOT, "a cota de disco do usuário acabou"},
      {EFBIG, "o arquivo passou do tamanho permitido"},
      {EISDIR, "é uma pasta, não um arquivo"},
      {ENOTDIR, "uma parte do caminho não é uma pasta"},
      {ENAMETOOLONG, "o nome é longo demais"},
      {ELOOP, "links simbólicos demais no caminho"},
      {EMFILE, "arquivos abertos demais"},
      {EIO, "erro de entrada e saída no disco"},
      {EXDEV, "o destino está em outro disco"},
      {ENXIO, "ninguém recebe do outro lado (um FIFO sem leitor, ou um dispositivo ausente)"},
      // No words of its own: the number, never the system's English.
      {EDOM, "erro do sistema 33"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(motivos::DoArquivo(c.erro), c.texto) << c.erro;
  }
}

// No number a file or a connection can fail with reaches the operator in the system's English.
TEST(MotivosDeArquivo, NenhumTextoDoSistema) {
  for (int e = 1; e < 134; ++e) {
    const std::string ingles = std::strerror(e);
    EXPECT_NE(motivos::DoArquivo(e), ingles) << e;
    EXPECT_NE(motivos::DaRede(e), ingles) << e;
  }
}

}  // namespace
}  // namespace quorvelt
