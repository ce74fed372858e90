// A settings file damaged in any way: the store reads it without crashing, and start-up's
// conversions accept whatever it returns.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapters/ArmazemQt.h"
#include "platform/Falha.h"
#include "text/Numero.h"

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
  for (const auto& [k, v] : a.Tudo()) (void)k, (void)v;
  for (const char* chave : {"Caixinha", "Cheque", "Comm", "Lista de Cheque"}) {
    const std::string v = a.Le("Impressora", chave, "1");
    try {
      (void)quorvelt::ParaInteiro(v);
    } catch (const quorvelt::Falha&) {
    }
  }
  (void)quorvelt::InteiroPar16(quorvelt::LeNumero(a.Le("Salao", "Serial", "")));
  return 0;
}
