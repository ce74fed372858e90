#pragma once
// Texts are UTF-8 at the API; lengths, padding and cutting count characters, never bytes.
// Invalid bytes count as one character each and become "?" on the wire.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvelt::utf8 {

// Number of characters.
std::size_t Comprimento(std::string_view s);
// The UTF-8 bytes of one code point, appended.
void Codifica(char32_t cp, std::string& out);
// The first n characters (all of them when there are fewer).
std::string Prefixo(std::string_view s, std::size_t n);
// The characters from position `inicio` (0-based), at most n of them.
std::string Trecho(std::string_view s, std::size_t inicio, std::size_t n);
// n copies of a text.
std::string Repete(std::string_view s, std::size_t n);
// Removes the control characters (C0, DEL and C1, U+0080..U+009F), so a host text cannot carry a
// device command or a line of its own.
std::string SemControles(std::string_view s);
// Removes the listed ASCII characters.
std::string SemCaracteres(std::string_view s, std::string_view lista);
// Removes blanks (space characters only) at both ends.
std::string SemBrancos(std::string_view s);
// Upper case, for ASCII and the Latin-1 letters.
std::string Maiusculas(std::string_view s);
// Windows-1252 bytes; a character the code page lacks, or an invalid byte, becomes "?".
std::string ParaCp1252(std::string_view s);
// Replaces invalid sequences with U+FFFD so that the text can be handed to any toolkit.
std::string Valido(std::string_view s);
// The same, added at the end of `destino`.
void JuntaValido(std::string& destino, std::string_view s);
// A stored text or a name as one visible line: control characters become escapes ("\x1b",
// "\u0085"), and so does a byte that is no UTF-8.
std::string Visivel(std::string_view texto);

}  // namespace quorvelt::utf8
