#pragma once
// Reads a byte trace back, as a person would: each record's time, process, who and what, and
// the bytes of its dump. Whatever does not have the record's shape (a dump line whose offset
// does not follow, a count that is not the dump's, a line of no record) is a fault, named.

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quorvelt::teste {

struct Registro {
  long pid = 0;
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

inline Rastro LeRastro(const std::string& texto) {
  static const std::regex cabeca(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \[(\d+)\] ([^:]+): (.*)$)");
  static const std::regex despejo(R"(^  ([0-9a-f]{6})  ((?:[0-9a-f]{2} |   | ){16,17}) \|(.*)\|$)");
  static const std::regex contagem(R"(^(?:envia|recebe) (\d+) bytes?(?: |$))");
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
    std::smatch m;
    if (std::regex_match(linha, m, cabeca)) {
      fecha();
      r.registros.push_back({std::stol(m[1]), m[2], m[3], {}});
      std::smatch n;
      const std::string t = m[3];
      esperado = std::regex_search(t, n, contagem) ? std::stoul(n[1]) : 0;
      primeira = true;
    } else if (std::regex_match(linha, m, despejo) && !r.registros.empty()) {
      const std::size_t pos = std::stoul(m[1], nullptr, 16);
      // A record of a larger piece starts where the previous part stopped.
      if (!primeira && pos != proximo && r.falha.empty())
        r.falha = "deslocamento fora de ordem: " + linha;
      primeira = false;
      std::istringstream hex(m[2].str());
      std::size_t n = 0;
      for (std::string h; hex >> h; ++n) {
        r.registros.back().bytes += static_cast<char>(std::stoi(h, nullptr, 16));
      }
      proximo = pos + n;
      if (m[3].str().size() != n && r.falha.empty())
        r.falha = "texto do despejo não bate: " + linha;
    } else if (r.falha.empty()) {
      r.falha = "linha que não é de registro: " + linha;
    }
  }
  fecha();
  return r;
}

}  // namespace quorvelt::teste
