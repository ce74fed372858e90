// The cost of one document on a folder printer that already holds many: a PPLB label (the
// smallest document, so the folder's own cost shows) delivered to a raw printer whose folder
// starts with 100, 1 000 or 10 000 numbered files, and the same through the whole card job.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "adapters/system/Fabricas.h"
#include "bench/ArmazemMemoria.h"
#include "devices/Destinos.h"
#include "devices/ServicoImpressao.h"
#include "jobs/Carteirinha.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelt;

// A root with the raw printer "Etiquetas" as the default, its folder holding `arquivos`
// numbered labels (0001.prn ...), as a salon's counter has after months of cards.
fs::path PastaCheia(int arquivos) {
  std::string modelo = (fs::temp_directory_path() / "quorvelt-bench.XXXXXX").string();
  const fs::path p = ::mkdtemp(modelo.data());
  const fs::path dir = p / "Etiquetas";
  fs::create_directory(dir);
  std::ofstream(dir / "raw");
  std::ofstream(p / "default") << "Etiquetas\n";
  char nome[32];
  for (int i = 1; i <= arquivos; ++i) {
    std::snprintf(nome, sizeof nome, "%04d.prn", i);
    const int fd = ::open((dir / nome).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  return p;
}

const std::string kEtiqueta =
    "\r\nN\r\nQ406,20\r\nR0,0\r\nS4\r\nD8\r\nZB\r\nA122,203,0,4,1,1,N,\"Ana Maria\"\r\n"
    "B304,260,0,2,3,9,82,B,\"000123\"\r\nP1,1\r\n\r\n\r\nN\r\n\r\n\r\n";

// The delivery alone: one ended document handed to the folder.
void EntregaNaPasta(benchmark::State& state) {
  const fs::path p = PastaCheia(static_cast<int>(state.range(0)));
  auto destinos = NovosDestinosPasta(p.string());
  const Destino etiquetas{"Etiquetas", true};
  destinos->Entrega(etiquetas, kEtiqueta);  // the first one may look at the folder
  for (auto _ : state) destinos->Entrega(etiquetas, kEtiqueta);
  state.counters["arquivos_no_fim"] = static_cast<double>(state.range(0) + state.iterations());
  fs::remove_all(p);
}
BENCHMARK(EntregaNaPasta)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->ArgName("arquivos")
    ->Unit(benchmark::kMicrosecond);

// A whole PPLB card through the printer service, as mSubImprimeCarteirinha prints it.
void CarteirinhaPplbNaPasta(benchmark::State& state) {
  const fs::path p = PastaCheia(static_cast<int>(state.range(0)));
  ArmazemMemoria a;
  a.v[{"Sistema", "Impressoras"}] = p.string();
  auto servico = NovoServicoImpressao(a);
  const auto linhas = LinhasPplb(false, "000123", "Ana Maria");
  auto imprime = [&] {
    for (const auto& l : linhas) servico->Print(l);
    servico->EndDoc();
  };
  imprime();
  for (auto _ : state) imprime();
  fs::remove_all(p);
}
BENCHMARK(CarteirinhaPplbNaPasta)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->ArgName("arquivos")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
