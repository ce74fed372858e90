#include "agente/Codigos.h"

namespace quorvelt::agente {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string r;
  r.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    r += kDigitos[b >> 4];
    r += kDigitos[b & 0xF];
  }
  return r;
}

std::optional<std::string> DeHex(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::nullopt;
  auto valor = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string r;
  r.reserve(texto.size() / 2);
  for (std::size_t i = 0; i < texto.size(); i += 2) {
    const int alto = valor(texto[i]), baixo = valor(texto[i + 1]);
    if (alto < 0 || baixo < 0) return std::nullopt;
    r += static_cast<char>(alto * 16 + baixo);
  }
  return r;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kTabela[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  r.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto b = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    r += kTabela[v >> 18 & 63];
    r += kTabela[v >> 12 & 63];
    r += kTabela[v >> 6 & 63];
    r += kTabela[v & 63];
  }
  if (const std::size_t resto = bytes.size() - i; resto > 0) {
    const unsigned v = b(i) << 16 | (resto == 2 ? b(i + 1) << 8 : 0);
    r += kTabela[v >> 18 & 63];
    r += kTabela[v >> 12 & 63];
    r += resto == 2 ? kTabela[v >> 6 & 63] : '=';
    r += '=';
  }
  return r;
}

bool IguaisEmTempoConstante(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diferenca = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diferenca |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diferenca == 0;
}

}  // namespace quorvelt::agente
