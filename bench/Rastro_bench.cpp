// What the byte trace costs a 100 KB document: with QUORVELT_RASTRO unset (0) and set (1).
// Through the serial port to a pseudo-terminal read as fast as it comes, the opening, the
// document and the closing that waits until the reader has it all; and straight into the
// transport of a file standing in for LPT1, where nothing but the trace holds the writes back.
// RASTRO_BENCH_BYTES sets another size.

#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "adapters/ports/PortaCom.h"
#include "adapters/ports/Rastro.h"
#include "adapters/ports/Transporte.h"
#include "bench/ArmazemMemoria.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

std::string Documento() {
  std::size_t total = 100 * 1024;
  if (const char* e = std::getenv("RASTRO_BENCH_BYTES")) total = std::strtoul(e, nullptr, 10);
  std::string texto;
  for (std::size_t i = 0; i < total; ++i)
    texto += (i % 40 == 39) ? '\n' : static_cast<char>('A' + i % 26);
  return texto;
}

double Cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The trace asked for while it lives (when `ligado`), in a folder of its own.
struct Ambiente {
  explicit Ambiente(bool ligado)
      : pasta(fs::temp_directory_path() / ("quorvelt-rastro-bench-" + std::to_string(getpid()))) {
    fs::create_directories(pasta);
    if (ligado) {
      ::setenv(kVariavelRastro, (pasta / "rastro.txt").c_str(), 1);
    } else {
      ::unsetenv(kVariavelRastro);
    }
  }
  ~Ambiente() {
    ::unsetenv(kVariavelRastro);
    fs::remove_all(pasta);
  }
  std::uintmax_t Rastro() const {
    std::error_code ec;
    const auto n = fs::file_size(pasta / "rastro.txt", ec);
    return ec ? 0 : n;
  }
  fs::path pasta;
};

void BM_DocumentoNaSerialPty(benchmark::State& state) {
  const std::string texto = Documento();
  Ambiente ambiente(state.range(0) != 0);
  const double cpu0 = Cpu();
  for (auto _ : state) {
    LeitorPty impressora;
    ArmazemMemoria armazem;
    armazem.v[{"Portas", "COM1"}] = impressora.Caminho();
    PortaCom porta(armazem);
    porta.Settings("115200,n,8,1");
    porta.CommPort(1);
    porta.PortOpen(true);
    porta.Output(texto);
    porta.PortOpen(false);
    if (impressora.Recebido(texto.size()).size() != texto.size())
      state.SkipWithError("a impressora não recebeu tudo");
  }
  state.counters["cpu_ms_por_doc"] =
      1000.0 * (Cpu() - cpu0) / static_cast<double>(state.iterations());
  state.counters["rastro_bytes_por_doc"] =
      static_cast<double>(ambiente.Rastro()) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texto.size()));
}
BENCHMARK(BM_DocumentoNaSerialPty)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DocumentoNoTransporteArquivo(benchmark::State& state) {
  const std::string texto = Documento();
  Ambiente ambiente(state.range(0) != 0);
  const std::string lpt1 = (ambiente.pasta / "lpt1.bin").string();
  for (auto _ : state) {
    std::ofstream(lpt1, std::ios::trunc).close();
    auto t = AbreTransporte(lpt1, UsoDaPorta::Paralela, "LPT1");
    // In the pieces a port hands over.
    for (std::size_t feito = 0; feito < texto.size();)
      feito += t->Escreve(std::string_view(texto).substr(feito, 4096));
    t->Fecha(false);
  }
  state.counters["rastro_bytes_por_doc"] =
      static_cast<double>(ambiente.Rastro()) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texto.size()));
}
BENCHMARK(BM_DocumentoNoTransporteArquivo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvelt
