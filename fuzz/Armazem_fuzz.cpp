// A settings file damaged in any way: the store reads it without crashing, start-up's
// conversions accept whatever it returns, and once another key is saved every key reads as it
// did (the file is written back in a form that reads the same).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapters/biblioteca/ArmazemQt.h"
#include "fuzz/Exige.h"
#include "platform/Falha.h"
#include "text/Numero.h"
#include "text/Utf8.h"

namespace {

// The damaged file lives in a folder of its own, removed when the run ends.
const std::string& Arquivo() {
  static const std::string arquivo = [] {
    static std::string dir = "/tmp/quorvelt-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(dir); });
    return dir + "/q.ini";
  }();
  return arquivo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& arquivo = Arquivo();
  if (FILE* f = std::fopen(arquivo.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  quorvelt::ArmazemQt a(arquivo);
  const auto antes = a.Tudo();
  static const std::string kAusente("\x01\x02");
  for (const auto& [k, v] : antes) Exige(a.Le(k, "", kAusente) == v);
  for (const char* chave : {"Caixinha", "Cheque", "Comm", "Lista de Cheque"}) {
    const std::string v = a.Le("Impressora", chave, "1");
    try {
      (void)quorvelt::ParaInteiro(v);
    } catch (const quorvelt::Falha&) {
    }
  }
  (void)quorvelt::InteiroPar16(quorvelt::LeNumero(a.Le("Salao", "Serial", "")));

  // The file's own bytes as a value, under a key of its own.
  const std::string valor(reinterpret_cast<const char*>(data), size < 256 ? size : 256);
  a.GravaLote({{"Fuzz Ç", "Novo/Chave", valor}});
  const std::string nova = quorvelt::utf8::Maiusculas("Fuzz Ç/Novo/Chave");
  Exige(a.Le("fuzz ç", "novo/chave", kAusente) == quorvelt::utf8::Valido(valor));
  for (const auto& [k, v] : antes) {
    if (quorvelt::utf8::Maiusculas(k) != nova) Exige(a.Le(k, "", kAusente) == v);
  }
  return 0;
}
