// A settings file damaged in any way: the store's grammar reads it without crashing, start-up's
// conversions accept whatever it returns, and once another key is saved every key reads as it
// did (the text is written back in a form that reads the same). The grammar works on the text
// in memory, as the store hands it the file's bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/Exige.h"
#include "platform/Falha.h"
#include "settings/Ini.h"
#include "text/Numero.h"
#include "text/Utf8.h"

namespace {

const std::string kAusente("\x01\x02");

std::string Le(const quorvelt::ini::Documento& doc, const std::string& secao,
               const std::string& chave, const std::string& padrao) {
  const std::string* v = doc.Valor(quorvelt::ini::Completa(secao, chave));
  return v ? *v : padrao;
}

// A key by the name Tudo gives it, already whole.
std::string LeCompleta(const quorvelt::ini::Documento& doc, const std::string& completa) {
  const std::string* v = doc.Valor(completa);
  return v ? *v : kAusente;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  quorvelt::ini::Documento doc(texto);
  const auto antes = doc.Tudo();
  for (const auto& [k, v] : antes) Exige(LeCompleta(doc, k) == v);
  for (const char* chave : {"Caixinha", "Cheque", "Comm", "Lista de Cheque"}) {
    const std::string v = Le(doc, "Impressora", chave, "1");
    try {
      (void)quorvelt::ParaInteiro(v);
    } catch (const quorvelt::Falha&) {
    }
  }
  (void)quorvelt::InteiroPar16(quorvelt::LeNumero(Le(doc, "Salao", "Serial", "")));

  // The file's own bytes as a value, under a key of its own, saved as the store saves: the
  // text changes only when a value does.
  const std::string valor(texto.substr(0, 256));
  const bool mudou =
      doc.Aplica(quorvelt::ini::Completa("Fuzz Ç", "Novo/Chave"), quorvelt::utf8::Valido(valor));
  const quorvelt::ini::Documento relido(mudou ? doc.Texto() : std::string(texto));
  const std::string nova = quorvelt::utf8::Maiusculas("Fuzz Ç/Novo/Chave");
  Exige(Le(relido, "fuzz ç", "novo/chave", kAusente) == quorvelt::utf8::Valido(valor));
  for (const auto& [k, v] : antes) {
    if (quorvelt::utf8::Maiusculas(k) != nova) Exige(LeCompleta(relido, k) == v);
  }
  return 0;
}
