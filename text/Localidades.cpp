// Finding a locale's row by the name the environment gives, read as Qt reads it.

#include "text/Localidades.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorvelt::localidades {

namespace {

std::string Variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

std::string Nome(const char* categoria) {
  std::string v = Variavel("LC_ALL");
  if (v.empty()) v = Variavel(categoria);
  if (v.empty()) v = Variavel("LANG");
  return v.empty() ? "C" : v;
}

bool Minusculas(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A territory: two capitals ("BR") or a region's three digits ("419").
bool Territorio(std::string_view s) {
  if (s.size() == 2) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  }
  return s.size() == 3 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const Linha* Procura(std::string_view nome) {
  // The codeset and the modifier say nothing of separators or dates ("pt_BR.UTF-8",
  // "de_DE@euro"); a modifier that names a script ("sr_RS@latin") does, so Qt reads it.
  const std::size_t arroba = nome.find('@');
  if (arroba != std::string_view::npos) {
    const std::string_view modificador = nome.substr(arroba + 1);
    if (modificador != "euro") return nullptr;
    nome = nome.substr(0, arroba);
  }
  nome = nome.substr(0, nome.find('.'));
  std::string chave;
  if (nome.empty() || nome == "C" || nome == "POSIX") {
    chave = "C";
  } else {
    // language, or language_TERRITORY, as the table spells them; anything else is Qt's to read.
    const std::size_t sep = nome.find_first_of("_-");
    const std::string_view lingua = nome.substr(0, sep);
    if (lingua.size() < 2 || lingua.size() > 3 || !Minusculas(lingua)) return nullptr;
    chave = lingua;
    if (sep != std::string_view::npos) {
      const std::string_view territorio = nome.substr(sep + 1);
      if (!Territorio(territorio)) return nullptr;
      chave += '_';
      chave += territorio;
    }
  }
  const Linha* fim = kTabela + kTamanhoTabela;
  const Linha* l = std::lower_bound(kTabela, fim, chave, [](const Linha& a, const std::string& b) {
    return std::strcmp(Texto(a.nome), b.c_str()) < 0;
  });
  return l != fim && chave == Texto(l->nome) ? l : nullptr;
}

// Here, by the table: the program that writes the table builds FormataData.cpp without it.
bool FormataData(const Linha& linha, const DataHora& d, std::string& saida) {
  return FormataData(Texto(linha.formato), linha.zero, linha.meses ? Texto(linha.meses) : nullptr,
                     d, saida);
}

std::string NomeNumerico() {
  return Nome("LC_NUMERIC");
}

std::string NomeHora() {
  return Nome("LC_TIME");
}

}  // namespace quorvelt::localidades
