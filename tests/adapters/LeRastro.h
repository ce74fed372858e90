#pragma once
// Reads a byte trace back, as a person would: each record's time, process, who and what, and
// the bytes of its dump. Whatever does not have the record's shape (a dump line whose offset
// does not follow, a count that is not the dump's, a line of no record) is a fault, named.

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace quorvelt::teste {

struct Registro {
  long pid = 0;
  long doc = 0;             // the journal's document on its way, 0 when none
  std::string quem, texto;  // "COM1", "envia 3 bytes"
  std::string bytes;        // the dump's bytes
};

struct Rastro {
  std::vector<Registro> registros;
  std::string falha;  // the first line that is not of a record; empty when all are

  // The bytes of every record of `quem` whose text begins with `inicio`, in order: the
  // device's, or with `telnet` the Telnet commands.
  std::string Bytes(const std::string& quem, const std::string& inicio, bool telnet = false) const {
    std::string r;
    for (const auto& g : registros) {
      const bool deTelnet = g.texto.find(" de Telnet") != std::string::npos;
      if (g.quem == quem && g.texto.rfind(inicio, 0) == 0 && deTelnet == telnet) r += g.bytes;
    }
    return r;
  }
  std::vector<std::string> Textos(const std::string& quem) const {
    std::vector<std::string> r;
    for (const auto& g : registros)
      if (g.quem == quem) r.push_back(g.texto);
    return r;
  }
};

namespace detalhe {

inline bool Digitos(const std::string& s, std::size_t de, std::size_t n) {
  if (s.size() < de + n) return false;
  for (std::size_t i = de; i < de + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "2027-01-05 14:03:11.482113 [4242] COM1: envia 3 bytes", or with the journal's document,
// "2027-01-05 14:03:11.482113 [4242] doc 17 COM1: envia 3 bytes"
inline bool Cabeca(const std::string& l, Registro& g) {
  if (!(Digitos(l, 0, 4) && l[4] == '-' && Digitos(l, 5, 2) && l[7] == '-' && Digitos(l, 8, 2) &&
        l[10] == ' ' && Digitos(l, 11, 2) && l[13] == ':' && Digitos(l, 14, 2) && l[16] == ':' &&
        Digitos(l, 17, 2) && l[19] == '.' && Digitos(l, 20, 6) && l.size() > 28 && l[26] == ' ' &&
        l[27] == '['))
    return false;
  const auto fim = l.find("] ", 28);
  if (fim == std::string::npos || fim == 28 || !Digitos(l, 28, fim - 28)) return false;
  g.pid = std::stol(l.substr(28, fim - 28));
  std::size_t quem = fim + 2;
  if (l.compare(quem, 4, "doc ") == 0) {
    const auto espaco = l.find(' ', quem + 4);
    if (espaco == std::string::npos || espaco == quem + 4 ||
        !Digitos(l, quem + 4, espaco - quem - 4))
      return false;
    g.doc = std::stol(l.substr(quem + 4, espaco - quem - 4));
    quem = espaco + 1;
  }
  const auto dois = l.find(": ", quem);
  if (dois == std::string::npos || dois == quem) return false;
  g.quem = l.substr(quem, dois - quem);
  g.texto = l.substr(dois + 2);
  return true;
}

inline int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "  000010  ff 01 ...  |..|": the offset and the bytes; false when it is not of this shape.
inline bool Despejo(const std::string& l, std::size_t& pos, std::string& bytes) {
  // Offset, the 16 columns of three with the gap after the eighth, then the text.
  if (l.size() < 2 + 6 + 2 + 49 + 3 || l.compare(0, 2, "  ") != 0 || l.compare(8, 2, "  ") != 0 ||
      l.compare(59, 2, " |") != 0 || l.back() != '|')
    return false;
  pos = 0;
  for (std::size_t i = 2; i < 8; ++i) {
    if (Hex(l[i]) < 0) return false;
    pos = pos * 16 + static_cast<std::size_t>(Hex(l[i]));
  }
  bytes.clear();
  bool acabou = false;
  for (std::size_t j = 0; j < 16; ++j) {
    const std::size_t c = 10 + j * 3 + (j >= 8 ? 1 : 0);
    if (l[c] == ' ' && l[c + 1] == ' ') {
      acabou = true;
      continue;
    }
    if (acabou || Hex(l[c]) < 0 || Hex(l[c + 1]) < 0 || l[c + 2] != ' ') return false;
    bytes += static_cast<char>(Hex(l[c]) * 16 + Hex(l[c + 1]));
  }
  return l.size() - 62 == bytes.size();
}

// The count a header announces: "envia 3 bytes ...", "recebe 1 byte"; 0 for other records.
inline std::size_t Contagem(const std::string& texto) {
  for (const char* verbo : {"envia ", "recebe "}) {
    const std::string v = verbo;
    if (texto.rfind(v, 0) != 0 || !Digitos(texto, v.size(), 1)) continue;
    return std::stoul(texto.substr(v.size()));
  }
  return 0;
}

}  // namespace detalhe

inline Rastro LeRastro(const std::string& texto) {
  Rastro r;
  std::istringstream in(texto);
  std::size_t esperado = 0;  // bytes the current record's header announced
  std::size_t proximo = 0;   // the offset its next dump line must have
  bool primeira = true;
  const auto fecha = [&] {
    if (!r.registros.empty() && esperado != r.registros.back().bytes.size() && r.falha.empty())
      r.falha = "o registro \"" + r.registros.back().texto + "\" tem " +
                std::to_string(r.registros.back().bytes.size()) + " bytes no despejo";
  };
  for (std::string linha; std::getline(in, linha);) {
    Registro g;
    std::size_t pos = 0;
    std::string bytes;
    if (detalhe::Cabeca(linha, g)) {
      fecha();
      esperado = detalhe::Contagem(g.texto);
      r.registros.push_back(std::move(g));
      primeira = true;
    } else if (!r.registros.empty() && detalhe::Despejo(linha, pos, bytes)) {
      // A record of a larger piece starts where the previous part stopped.
      if (!primeira && pos != proximo && r.falha.empty())
        r.falha = "deslocamento fora de ordem: " + linha;
      primeira = false;
      proximo = pos + bytes.size();
      r.registros.back().bytes += bytes;
    } else if (r.falha.empty()) {
      r.falha = "linha que não é de registro: " + linha;
    }
  }
  fecha();
  return r;
}

}  // namespace quorvelt::teste
