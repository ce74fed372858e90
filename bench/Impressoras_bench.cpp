// The cost of ending a one-page document on a folder printer and on the private cupsd, and of
// the first page of a process (the GUI application object Qt needs to lay out text).

#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "adapters/system/Fabricas.h"
#include "bench/ArmazemMemoria.h"
#include "devices/ServicoImpressao.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelt;

fs::path PastaNova() {
  std::string modelo = (fs::temp_directory_path() / "quorvelt-bench.XXXXXX").string();
  const fs::path p = ::mkdtemp(modelo.data());
  fs::create_directory(p / "Laser");
  std::ofstream(p / "default") << "Laser\n";
  return p;
}

// One check-sized page: a few texts in centimetres, as the check job prints them.
void Pagina(ServicoImpressao& s) {
  s.ScaleMode(7);
  s.FontName("Arial");
  s.FontSize(9);
  for (int i = 0; i < 6; ++i) {
    s.CurrentY(1.0 + i);
    s.CurrentX(2.0);
    s.Print("MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA CENTAVOS");
  }
  s.EndDoc();
}

// Runs in a fresh child process, so the application object is made anew each time.
void PrimeiraPagina(benchmark::State& state) {
  const fs::path p = PastaNova();
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (QCoreApplication::instance()) ::_exit(3);
      ArmazemMemoria a;
      a.v[{"Sistema", "Impressoras"}] = p.string();
      auto s = NovoServicoImpressao(a);
      Pagina(*s);
      ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) state.SkipWithError("o processo filho falhou");
  }
  fs::remove_all(p);
}
BENCHMARK(PrimeiraPagina)->Unit(benchmark::kMillisecond);

// The same child doing nothing: what fork and exit cost, to subtract from the first page.
void ProcessoVazio(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int st = 0;
    ::waitpid(pid, &st, 0);
  }
}
BENCHMARK(ProcessoVazio)->Unit(benchmark::kMillisecond);

void EndDocPasta(benchmark::State& state) {
  const fs::path p = PastaNova();
  ArmazemMemoria a;
  a.v[{"Sistema", "Impressoras"}] = p.string();
  auto s = NovoServicoImpressao(a);
  Pagina(*s);  // the application object is made outside the timing
  for (auto _ : state) {
    Pagina(*s);
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(p / "Laser")) fs::remove(e.path());
    state.ResumeTiming();
  }
  fs::remove_all(p);
}
BENCHMARK(EndDocPasta)->Unit(benchmark::kMillisecond);

void EndDocCups(benchmark::State& state) {
  const char* servidor = std::getenv("QUORVELT_TEST_CUPS_SERVER");
  if (!servidor || !*servidor) {
    state.SkipWithError("QUORVELT_TEST_CUPS_SERVER não definida (sem cupsd)");
    return;
  }
  ::setenv("CUPS_SERVER", servidor, 1);
  cupsSetServer(servidor);
  ArmazemMemoria a;
  auto s = NovoServicoImpressao(a);
  if (!SelecionaImpressora(*s, state.range(0) ? "Bruta" : "PDF")) {
    state.SkipWithError("fila do cupsd privado não encontrada");
    return;
  }
  Pagina(*s);
  for (auto _ : state) Pagina(*s);
}
BENCHMARK(EndDocCups)->Arg(0)->Arg(1)->ArgName("bruta")->Unit(benchmark::kMillisecond);

}  // namespace
