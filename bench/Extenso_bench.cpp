// The amount in words over random amounts of the whole range, and the serial check stream.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "jobs/Cheque.h"
#include "settings/Retrato.h"
#include "text/Extenso.h"

namespace {

using quorvelt::Moeda;

std::vector<Moeda> Valores() {
  std::mt19937_64 gerador(20261224);
  std::uniform_int_distribution<Moeda> faixa(0, quorvelt::kMaiorExtenso);
  std::vector<Moeda> v(4096);
  for (auto& m : v) m = faixa(gerador) / 100 * 100;  // whole centavos, as checks carry
  return v;
}

// A new string per amount, as a caller gets it.
void BM_Extenso(benchmark::State& state) {
  const auto valores = Valores();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = quorvelt::Extenso(valores[i++ & 4095]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Extenso);

// One reused buffer: no allocation at all.
void BM_ExtensoEm(benchmark::State& state) {
  const auto valores = Valores();
  std::string s;
  s.reserve(256);
  std::size_t i = 0;
  for (auto _ : state) {
    s.clear();
    quorvelt::ExtensoEm(valores[i++ & 4095], s);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtensoEm);

void BM_FluxoSerial(benchmark::State& state) {
  const auto valores = Valores();
  const quorvelt::DataHora hoje{2026, 12, 24, 9, 5, 7};
  const quorvelt::Separadores sep;
  std::size_t i = 0;
  for (auto _ : state) {
    auto fluxo = quorvelt::FluxoSerial(valores[i++ & 4095], "Salão Bela Vista Ltda", hoje,
                                       quorvelt::TabelaMeses(), sep);
    benchmark::DoNotOptimize(fluxo);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FluxoSerial);

}  // namespace
