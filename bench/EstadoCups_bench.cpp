// What asking the print server costs per document: a slip batch's raw document ended on the
// private cupsd, the queue's state asked before it and the job's state read after it, as every
// document does. Run against a cups module built without the two requests for the ratio.

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <cstdlib>
#include <map>
#include <string>

#include "adapters/system/Fabricas.h"
#include "bench/ArmazemMemoria.h"
#include "devices/ServicoImpressao.h"

namespace {

using namespace quorvelt;

const char* Servidor(benchmark::State& state) {
  const char* s = std::getenv("QUORVELT_TEST_CUPS_SERVER");
  if (!s || !*s) {
    state.SkipWithError("QUORVELT_TEST_CUPS_SERVER não definida (sem cupsd)");
    return nullptr;
  }
  ::setenv("CUPS_SERVER", s, 1);
  cupsSetServer(s);
  return s;
}

// A slip batch's size of raw lines.
void Lote(ServicoImpressao& s) {
  for (int i = 0; i < 20; ++i) s.Print("Salao Bela        Cod: 123   Valor: 12,50");
  s.EndDoc();
}

void DocumentoBrutoComEstado(benchmark::State& state) {
  if (!Servidor(state)) return;
  ArmazemMemoria a;
  auto s = NovoServicoImpressao(a);
  if (!SelecionaImpressora(*s, "Bruta")) {
    state.SkipWithError("fila do cupsd privado não encontrada");
    return;
  }
  Lote(*s);
  for (auto _ : state) Lote(*s);
}
BENCHMARK(DocumentoBrutoComEstado)->Unit(benchmark::kMillisecond);

}  // namespace
