#include "settings/Ini.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvelt::ini {
namespace {

std::string Valor(const Documento& doc, const std::string& secao, const std::string& chave) {
  const std::string* v = doc.Valor(Completa(secao, chave));
  return v ? *v : "(ausente)";
}

// Names are escaped by UTF-16 unit, as Qt's settings files write them: a pair of surrogate
// escapes is one character, a half without its other half is "?".
TEST(Ini, NomesEscapadosPorUnidade) {
  struct Caso {
    const char* texto;
    const char* secao;
    const char* chave;
  };
  const Caso casos[] = {
      {"[S]\n%UD83D%UDE00=1\n", "S", "\xF0\x9F\x98\x80"},
      {"[S]\n%UD83D=1\n", "S", "?"},
      {"[S]\n%UDE00%UD83D=1\n", "S", "??"},
      {"[S]\n%UD83Dx=1\n", "S", "?x"},
      {"[S]\n%u00e7=1\n", "S", "%u00e7"},
      {"[S]\n%U00e7=1\n", "S", "\xC3\xA7"},
      {"[S]\n%U00G7=1\n", "S", "%U00G7"},
      {"[S]\n%E3%=1\n", "S", "\xC3\xA3%"},
      {"[S]\n%U20AC%41=1\n", "S",
       "\xE2\x82\xAC"
       "A"},
      {"[S]\na\\b=1\n", "S", "a/b"},
      {"[%UD83D%UDE00]\nk=1\n", "\xF0\x9F\x98\x80", "k"},
      {"[S]\n\xFF=1\n", "S", "\xEF\xBF\xBD"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Valor(Documento(c.texto), c.secao, c.chave), "1") << c.texto;
  }
}

TEST(Ini, EscapesDeValorPorUnidade) {
  struct Caso {
    const char* texto;
    std::string esperado;
  };
  const Caso casos[] = {
      {"k=\\x41\\102\n", "AB"},
      {"k=\\xe7\n", "\xC3\xA7"},
      {"k=\\x20ac\n", "\xE2\x82\xAC"},
      {"k=\\xd83d\\xde00\n", "??"},
      {"k=@ByteArray(abc)\n", "abc"},
      // A byte array's units above 0xFF are no byte; a lone Latin-1 byte is no UTF-8.
      {"k=@ByteArray(\xE2\x82\xAC)\n", "?"},
      {"k=@ByteArray(\xC3\xA7)\n", "\xEF\xBF\xBD"},
  };
  for (const Caso& c : casos) EXPECT_EQ(Valor(Documento(c.texto), "", "k"), c.esperado) << c.texto;
}

// The text written back is the form earlier versions wrote, byte for byte.
TEST(Ini, TextoComoAsVersoesAnteriores) {
  struct Caso {
    const char* secao;
    const char* chave;
    const char* valor;
    const char* texto;
  };
  const Caso casos[] = {
      {"Impressora", "Comm", "9600,n,8,1", "[Impressora]\nComm=\"9600,n,8,1\"\n"},
      {"Sal\xC3\xA3o", "Lista de Cheque", "2", "[Sal%E3o]\nLista%20de%20Cheque=2\n"},
      {"S", "\xF0\x9F\x98\x80", "x", "[S]\n%UD83D%UDE00=x\n"},
      {"", "\xEF\xBB\xBF", "=", "%UFEFF=\"=\"\n"},
      {"general", "k", "v", "[%general]\nk=v\n"},
      {"S", "k", "  x ", "[S]\nk=\"  x \"\n"},
      {"S", "k",
       "@a\t\x01"
       "1",
       "[S]\nk=@@a\\t\\x1\\x31\n"},
      {"S", "a/b", "v", "[S]\na\\b=v\n"},
  };
  for (const Caso& c : casos) {
    Documento doc;
    EXPECT_TRUE(doc.Aplica(Completa(c.secao, c.chave), c.valor)) << c.texto;
    EXPECT_EQ(doc.Texto(), c.texto);
    EXPECT_EQ(Valor(Documento(doc.Texto()), c.secao, c.chave), c.valor) << c.texto;
  }
}

// A save changes the text only when a value changes, and then every spelling of the key; a
// new key joins the section spelt as it is, else the first in another case.
TEST(Ini, AplicaSoMudaOQueMuda) {
  Documento doc("[Impressora]\nComm=1\n[impressora]\ncomm=2\nOutra=x\n");
  EXPECT_FALSE(doc.Aplica(Completa("Impressora", "Outra"), "x"));
  EXPECT_TRUE(doc.Aplica(Completa("IMPRESSORA", "COMM"), "3"));
  EXPECT_EQ(doc.Texto(), "[Impressora]\nComm=3\n\n[impressora]\ncomm=3\nOutra=x\n");
  EXPECT_FALSE(doc.Aplica(Completa("Impressora", "Comm"), "3"));
  EXPECT_TRUE(doc.Aplica(Completa("impressora", "Nova"), "n"));
  EXPECT_EQ(Valor(Documento(doc.Texto()), "Impressora", "Nova"), "n");
  const auto tudo = Documento(doc.Texto()).Tudo();
  ASSERT_EQ(tudo.size(), 4u);
  EXPECT_EQ(tudo[0], (std::pair<std::string, std::string>("Impressora/Comm", "3")));
  EXPECT_EQ(tudo[3], (std::pair<std::string, std::string>("impressora/Nova", "n")));
}

TEST(Ini, NomeCompleto) {
  EXPECT_EQ(Completa("//Portas/", "/COM1//"), "Portas/COM1");
  EXPECT_EQ(Completa("", "k"), "k");
  EXPECT_EQ(Completa("S\xFF", "k"), "S\xEF\xBF\xBD/k");
}

}  // namespace
}  // namespace quorvelt::ini
