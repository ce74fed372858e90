// 64 KiB of slips through EnviaSerial to a pseudo-terminal whose other side reads at the pace
// of a 9600 baud (960 B/s) printer, of a 115200 baud line read at 9600 B/s, and of a 115200
// baud (11 520 B/s) printer. Reports the time until the reader has everything against the
// ideal, and the processor time the sender spent.
// SERIAL_BENCH_BYTES sets another size for a quick run.
// Then a 100 KB tip-slip batch to a serial printer on the network (socket://) whose reader
// takes 9600 bytes a second on loopback; REDE_BENCH_BYTES sets another size.

#include <time.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "adapters/ports/PortaCom.h"
#include "bench/ArmazemMemoria.h"
#include "devices/EnviaSerial.h"
#include "tests/fakes/Ouvinte.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

using Clock = std::chrono::steady_clock;

class OperadorMudo : public Operador {
 public:
  int avisos = 0;
  void Mensagem(const std::string&) override { ++avisos; }
  void Exclamacao(const std::string&) override { ++avisos; }
  bool Pergunta(const std::string&) override { return true; }
};

class LacoVazio : public LacoEventos {
 public:
  void DoEvents() override {}
};

double CpuDaThread() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::size_t Tamanho() {
  if (const char* e = std::getenv("SERIAL_BENCH_BYTES")) return std::strtoul(e, nullptr, 10);
  return 64 * 1024;
}

void BM_EnviaSerialPty(benchmark::State& state) {
  const double taxa = static_cast<double>(state.range(0));  // bytes per second at the reader
  const std::size_t total = Tamanho();
  std::string texto;
  for (std::size_t i = 0; i < total; ++i)
    texto += (i % 64 == 63) ? '\n' : static_cast<char>('A' + i % 26);

  for (auto _ : state) {
    // A printer that takes bytes no faster than its line, from the moment the send starts.
    LeitorPty impressora(OpcoesLeitorPty().Pausada().Ritmo(taxa));
    ArmazemMemoria armazem;
    armazem.v[{"Portas", "COM1"}] = impressora.Caminho();
    PortaCom porta(armazem);
    porta.Settings(taxa > 1000 ? "115200,n,8,1" : "9600,n,8,1");
    porta.CommPort(1);
    porta.PortOpen(true);
    OperadorMudo operador;
    LacoVazio laco;

    const auto inicio = Clock::now();
    impressora.Continua();

    const double cpu0 = CpuDaThread();
    const bool ok = EnviaSerial(porta, texto, operador, laco);
    const double retorno = std::chrono::duration<double>(Clock::now() - inicio).count();
    porta.PortOpen(false);
    const double cpu = CpuDaThread() - cpu0;
    // A hang, not a result, when the reader waits far past the line's own time.
    const auto limite = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(3.0 * static_cast<double>(total) / taxa + 10));
    const std::size_t lidos =
        impressora.Recebido(total, std::chrono::milliseconds(0), limite).size();
    const double fimLeitura =
        std::chrono::duration<double>(impressora.UltimoByte() - inicio).count();

    if (!ok || operador.avisos != 0 || lidos < total) state.SkipWithError("o envio falhou");
    const double ideal = static_cast<double>(total) / taxa;
    const double parede = fimLeitura;
    state.SetIterationTime(parede);
    state.counters["bytes"] = static_cast<double>(total);
    state.counters["ideal_s"] = ideal;
    state.counters["parede_s"] = parede;
    state.counters["excesso_pct"] = 100.0 * (parede - ideal) / ideal;
    state.counters["retorno_s"] = retorno;
    state.counters["cpu_envio_ms"] = cpu * 1000.0;
    state.counters["cpu_pct"] = 100.0 * cpu / parede;
  }
}

BENCHMARK(BM_EnviaSerialPty)
    ->Arg(960)
    ->Arg(9600)
    ->Arg(11520)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The same wait over TCP: the socket's unsent bytes are the buffer's count.
void BM_EnviaSerialSocket(benchmark::State& state) {
  const double taxa = static_cast<double>(state.range(0));
  std::size_t total = 100 * 1024;
  if (const char* e = std::getenv("REDE_BENCH_BYTES")) total = std::strtoul(e, nullptr, 10);
  std::string texto;
  for (std::size_t i = 0; i < total; ++i)
    texto += (i % 40 == 39) ? '\n' : static_cast<char>('A' + i % 26);

  for (auto _ : state) {
    // A printer with a small buffer of its own, so the sender is held back by its pace.
    fakes::Ouvinte impressora({.bytesPorSegundo = taxa, .bufferRecepcao = 8192});
    ArmazemMemoria armazem;
    armazem.v[{"Portas", "COM1"}] = impressora.Endereco();
    PortaCom porta(armazem);
    porta.Settings("115200,n,8,1");
    porta.CommPort(1);
    OperadorMudo operador;
    LacoVazio laco;

    const auto inicio = Clock::now();
    const double cpu0 = CpuDaThread();
    porta.PortOpen(true);
    const bool ok = EnviaSerial(porta, texto, operador, laco);
    porta.PortOpen(false);
    const double cpu = CpuDaThread() - cpu0;
    const auto docs =
        impressora.Documentos(1, std::chrono::seconds(static_cast<long>(3 * total / taxa) + 10));
    const double parede = std::chrono::duration<double>(Clock::now() - inicio).count();

    if (!ok || operador.avisos != 0 || docs.size() != 1 || docs[0] != texto)
      state.SkipWithError("o envio falhou");
    const double ideal = static_cast<double>(total) / taxa;
    state.SetIterationTime(parede);
    state.counters["bytes"] = static_cast<double>(total);
    state.counters["ideal_s"] = ideal;
    state.counters["parede_s"] = parede;
    state.counters["excesso_pct"] = 100.0 * (parede - ideal) / ideal;
    state.counters["cpu_envio_ms"] = cpu * 1000.0;
    state.counters["cpu_pct"] = 100.0 * cpu / parede;
  }
}

BENCHMARK(BM_EnviaSerialSocket)
    ->Arg(9600)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quorvelt
