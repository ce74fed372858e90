// Counting, cutting and the code page of the devices, over texts where runs of ASCII meet
// accents, characters the code page lacks and bytes that are no UTF-8 at all.

#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvelt {
namespace {

TEST(Utf8, ParaCp1252) {
  struct Caso {
    const char* texto;
    std::string bytes;
    const char* nota;
  } casos[] = {
      /*  0 */ {"", "", "nothing"},
      /*  1 */ {"Obrigado, volte sempre", "Obrigado, volte sempre", "ASCII as it is"},
      /*  2 */ {"Salão", "Sal\xE3o", "an accent between two runs"},
      /*  3 */ {"ação já é", "a\xE7\xE3o j\xE1 \xE9", "accents side by side and at the end"},
      /*  4 */ {"\xE2\x82\xAC 10", "\x80 10", "the euro sign of the code page's upper half"},
      /*  5 */ {"\xE2\x80\x9Cx\xE2\x80\x9D", "\x93x\x94", "curly quotes"},
      /*  6 */ {"\xC2\x81", "\x81", "a C1 control where the code page is empty passes"},
      /*  7 */ {"\xC2\x80", "?", "a C1 control where the code page has a character"},
      /*  8 */ {"\xC2\xA0|", "\xA0|", "the no-break space"},
      /*  9 */ {"\xE6\x97\xA5\xE6\x9C\xAC", "??", "characters the code page lacks"},
      /* 10 */ {"\xF0\x9F\x98\x80!", "?!", "four bytes, one character"},
      /* 11 */
      {"a\xFF"
       "b",
       "a?b", "a bad byte inside a run"},
      /* 12 */ {"ab\xC3", "ab?", "a character cut at the end"},
      /* 13 */ {"\xC3(", "?(", "a lead byte before ASCII"},
      /* 14 */ {"\xC0\xAF", "??", "an overlong form"},
      /* 15 */
      {"12345678\xC3\xA9"
       "123456789\xC3\xA7\xC3\xA3o 0123456789abcdef",
       "12345678\xE9"
       "123456789\xE7\xE3o 0123456789abcdef",
       "runs longer than a word, an accent on the word's edge"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(utf8::ParaCp1252(c.texto), c.bytes) << c.nota;
  }
}

TEST(Utf8, ComprimentoETrecho) {
  struct Caso {
    const char* texto;
    std::size_t caracteres;
    std::size_t inicio, n;
    const char* trecho;
  } casos[] = {
      /* 0 */ {"", 0, 0, 3, ""},
      /* 1 */ {"abc", 3, 5, 2, ""},               // past the end
      /* 2 */ {"Salão Bela", 10, 3, 3, "ão "},    // from an accent
      /* 3 */ {"Salão", 5, 0, 4, "Sal\xC3\xA3"},  // the accent whole
      /* 4 */ {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3, 1, 1, "\xE6\x9C\xAC"},
      /* 5 */
      {"a\xFF"
       "bc",
       4, 1, 2,
       "\xFF"
       "b"},  // a bad byte is one
              /* 6 */
      {"\xF0\x9F\x98\x80"
       "ab",
       3, 0, 1, "\xF0\x9F\x98\x80"},
      /* 7 */ {"ab\xC3", 3, 2, 5, "\xC3"},
      // Long runs of ASCII, cut inside them and just past an accent after them.
      /* 8 */ {"abcdefghijklmnop\xC3\xA9xyz", 20, 9, 8, "jklmnop\xC3\xA9"},
      /* 9 */ {"abcdefghijklmnop\xC3\xA9xyz", 20, 3, 9, "defghijkl"},
      /* 10 */ {"abcdefgh\xC3\xA9ijklmnopqrstuvwxyz", 27, 8, 17, "\xC3\xA9ijklmnopqrstuvwx"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(utf8::Comprimento(c.texto), c.caracteres);
    EXPECT_EQ(utf8::Trecho(c.texto, c.inicio, c.n), c.trecho);
  }
}

}  // namespace
}  // namespace quorvelt
