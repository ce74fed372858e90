#include "text/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvelt::utf8 {

namespace {

constexpr char32_t kInvalido = 0xFFFFFFFF;

// Decodes the character at s[i]; returns its code point (kInvalido for a bad byte) and sets
// `tam` to the bytes it takes (1 for a bad byte).
char32_t Decodifica(std::string_view s, std::size_t i, std::size_t& tam) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  tam = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t minimo = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, minimo = 0x10000;
  } else {
    return kInvalido;
  }
  if (i + n > s.size()) return kInvalido;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kInvalido;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalido;
  tam = n;
  return cp;
}

// Code points of Windows-1252 bytes 0x80..0x9F (0 where the code page has no character).
constexpr std::array<char16_t, 32> kCp1252Alto{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes the character at s[i] takes: an ASCII byte is one without decoding it.
std::size_t Passo(std::string_view s, std::size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return 1;
  std::size_t tam = 1;
  Decodifica(s, i, tam);
  return tam;
}

// Where the run of ASCII that starts at byte i ends, eight bytes at a time while it lasts.
std::size_t FimAscii(std::string_view s, std::size_t i) {
  for (std::uint64_t oito; s.size() - i >= 8; i += 8) {
    std::memcpy(&oito, s.data() + i, 8);
    if ((oito & 0x8080808080808080ULL) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// From byte i, past up to `n` characters; how many it passed goes to `passados`. Runs of
// ASCII, most of any slip or check, are passed eight bytes at a time.
std::size_t Avanca(std::string_view s, std::size_t i, std::size_t n, std::size_t& passados) {
  std::size_t k = 0;
  while (i < s.size() && k < n) {
    if (n - k >= 8 && s.size() - i >= 8) {
      std::uint64_t oito;
      std::memcpy(&oito, s.data() + i, 8);
      if ((oito & 0x8080808080808080ULL) == 0) {
        i += 8;
        k += 8;
        continue;
      }
    }
    i += Passo(s, i);
    ++k;
  }
  passados = k;
  return i;
}

}  // namespace

void Codifica(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t Comprimento(std::string_view s) {
  std::size_t n = 0;
  Avanca(s, 0, s.size(), n);
  return n;
}

std::string Trecho(std::string_view s, std::size_t inicio, std::size_t n) {
  std::size_t passados = 0;
  const std::size_t de = Avanca(s, 0, inicio, passados);
  const std::size_t ate = Avanca(s, de, n, passados);
  return std::string(s.substr(de, ate - de));
}

std::string Prefixo(std::string_view s, std::size_t n) {
  return Trecho(s, 0, n);
}

std::string Repete(std::string_view s, std::size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (std::size_t k = 0; k < n; ++k) r += s;
  return r;
}

std::string SemControles(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) continue;
    // U+0080..U+009F are C2 80..C2 9F: on a device they are bytes a printer may obey. Looking
    // at what is already kept also catches a pair that a removed byte would bring together.
    if (b >= 0x80 && b <= 0x9F && !r.empty() && static_cast<unsigned char>(r.back()) == 0xC2) {
      r.pop_back();
      continue;
    }
    r += c;
  }
  return r;
}

std::string SemCaracteres(std::string_view s, std::string_view lista) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (lista.find(c) == std::string_view::npos) r += c;
  }
  return r;
}

std::string SemBrancos(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

std::string Maiusculas(std::string_view s) {
  // Names and values are mostly plain ASCII: they are changed in place, and only from the
  // first other character on is the text decoded.
  std::string r(s);
  std::size_t ascii = 0;
  for (; ascii < r.size(); ++ascii) {
    const auto b = static_cast<unsigned char>(r[ascii]);
    if (b >= 0x80) break;
    if (b >= 'a' && b <= 'z') r[ascii] = static_cast<char>(b - 32);
  }
  if (ascii == r.size()) return r;
  r.resize(ascii);
  for (std::size_t i = ascii, tam = 0; i < s.size(); i += tam) {
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      tam = 1;
      r += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
      continue;
    }
    char32_t cp = Decodifica(s, i, tam);
    if (cp == kInvalido) {
      r += s[i];
      continue;
    }
    if (cp >= 'a' && cp <= 'z') {
      cp -= 32;
    } else if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
      cp -= 32;
    } else if (cp == 0xFF) {
      cp = 0x178;
    }
    Codifica(cp, r);
  }
  return r;
}

std::string ParaCp1252(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0, tam = 0; i < s.size(); i += tam) {
    // A run of ASCII is the same in the code page: copied whole (a batch of slips is all but
    // a few accents of it).
    const std::size_t fim = FimAscii(s, i);
    if (fim > i) {
      r.append(s, i, fim - i);
      tam = fim - i;
      continue;
    }
    const char32_t cp = Decodifica(s, i, tam);
    if (cp == kInvalido) {
      r += '?';
    } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      r += static_cast<char>(cp);
    } else if (cp <= 0x9F && kCp1252Alto[cp - 0x80] == 0) {
      // The five positions the code page leaves empty carry their C1 control as it is, as
      // the code page's own conversion does, so every byte value can reach a device.
      r += static_cast<char>(cp);
    } else {
      char c = '?';
      for (std::size_t k = 0; k < kCp1252Alto.size(); ++k) {
        if (kCp1252Alto[k] != 0 && kCp1252Alto[k] == cp) {
          c = static_cast<char>(0x80 + k);
          break;
        }
      }
      r += c;
    }
  }
  return r;
}

std::string Valido(std::string_view s) {
  std::string r;
  JuntaValido(r, s);
  return r;
}

void JuntaValido(std::string& r, std::string_view s) {
  r.reserve(r.size() + s.size());
  // Valid runs are copied whole: the settings store passes every name and value through here.
  std::size_t valido = 0;
  for (std::size_t i = 0, tam = 0; i < s.size(); i += tam) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      tam = 1;
      continue;
    }
    if (Decodifica(s, i, tam) != kInvalido) continue;
    r.append(s.substr(valido, i - valido));
    r += "\xEF\xBF\xBD";
    valido = i + tam;
  }
  r.append(s.substr(valido));
}

std::string Visivel(std::string_view texto) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](const char* prefixo, unsigned char b) {
    return std::string(prefixo) + kHex[b >> 4] + kHex[b & 0xF];
  };
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    const auto b = static_cast<unsigned char>(texto[i]);
    // The length of the well-formed sequence this byte starts; 0 for a byte that starts none.
    std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xF4 ? (b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4) : 0;
    if (n > 1 && Valido(texto.substr(i, n)) != texto.substr(i, n)) n = 0;
    if (n == 0 || b < 0x20 || b == 0x7F) {
      r += escape("\\x", b);
      ++i;
    } else if (b == 0xC2 && static_cast<unsigned char>(texto[i + 1]) <= 0x9F) {
      r += escape("\\u00", static_cast<unsigned char>(texto[i + 1]));
      i += 2;
    } else {
      r.append(texto.substr(i, n));
      i += n;
    }
  }
  return r;
}

}  // namespace quorvelt::utf8
