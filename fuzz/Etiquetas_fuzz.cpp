// Any member name and code on a label (invalid UTF-8 and control characters included): the
// label's commands are the fixed ones, and a host text stays inside its own field, so it can
// neither end the field nor start a command of its own.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/Exige.h"
#include "jobs/Carteirinha.h"
#include "text/Utf8.h"

namespace {

bool SemControle(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A field line "PREFIX\"FIELD\"": the field is the only text between the two quotes.
void CampoPplb(const std::string& linha, const std::string& prefixo, const std::string& host) {
  const std::string bytes = quorvelt::utf8::ParaCp1252(linha);
  Exige(bytes.compare(0, prefixo.size(), prefixo) == 0 && bytes.back() == '"');
  const std::string campo = bytes.substr(prefixo.size(), bytes.size() - prefixo.size() - 1);
  Exige(SemControle(campo) && campo.find_first_of("\"\\") == std::string::npos);
  // Nothing of the host's text is lost but blanks at its ends, quotes, backslashes and controls.
  Exige(quorvelt::utf8::Comprimento(linha) - prefixo.size() - 1 <=
        quorvelt::utf8::Comprimento(host));
}

void Pplb(bool modelo2, const std::string& codigo, const std::string& nome) {
  const std::vector<std::string> l = quorvelt::LinhasPplb(modelo2, codigo, nome);
  std::vector<std::string> fixas{"", "N"};
  if (modelo2) fixas.emplace_back("JF");
  fixas.insert(fixas.end(), {"Q406,20", "R0,0", "S4", "D8", "ZB"});
  const std::size_t k = fixas.size();
  Exige(l.size() == k + 6);
  for (std::size_t i = 0; i < k; ++i) Exige(l[i] == fixas[i]);
  CampoPplb(l[k], modelo2 ? "A122,263,0,4,1,1,N,\"" : "A122,203,0,4,1,1,N,\"", nome);
  CampoPplb(l[k + 1], modelo2 ? "B304,320,0,2,3,9,82,B,\"" : "B304,260,0,2,3,9,82,B,\"", codigo);
  Exige(l[k + 2] == "P1,1" && l[k + 3] == "\r\n" && l[k + 4] == "N" && l[k + 5] == "\r\n");
}

void Ppla(const std::string& codigo, const std::string& nome) {
  const std::vector<std::string> l = quorvelt::LinhasPpla(codigo, nome);
  Exige(l.size() == 6);
  Exige(l[0] == "\x02KI7\x01\r\n" && l[1] == "\x02L\r\n" && l[2] == "D11\r\n" && l[5] == "E\r\n");
  const char* prefixos[] = {"190000300950030", "1D5300000150095"};
  for (int i = 0; i < 2; ++i) {
    const std::string bytes = quorvelt::utf8::ParaCp1252(l[3 + static_cast<std::size_t>(i)]);
    const std::string prefixo = prefixos[i];
    Exige(bytes.size() >= prefixo.size() + 2 && bytes.compare(0, prefixo.size(), prefixo) == 0);
    Exige(bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
    // The record's one CR LF is its own end; STX and every other control stay out of it.
    Exige(SemControle(bytes.substr(0, bytes.size() - 2)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider dados(data, size);
  const std::string codigo = dados.ConsumeRandomLengthString(size);
  const std::string nome = dados.ConsumeRemainingBytesAsString();
  Pplb(false, codigo, nome);
  Pplb(true, codigo, nome);
  Ppla(codigo, nome);
  return 0;
}
