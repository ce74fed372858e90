// Whole-process timings against bare Qt programs built in the same tree, run in turn so that
// both see the same machine: the host's start-up (`modprint --sim ativo` on a store that holds
// its keys) against a bare QCoreApplication, and one check page to the folder printer "ImpChq"
// (`modprint cheque`) against an offscreen QGuiApplication writing one text line with
// QPdfWriter. Prints the medians of wall time and maximum resident set size, and the ratios.
//
//   build/bench/processos [RUNS]        (default 200)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Medida {
  double ms = 0;
  long kb = 0;  // maximum resident set size
};

// Runs the program with its outputs to /dev/null; its time from spawn to reaping.
Medida Roda(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "não foi possível rodar %s\n", argv[0]);
    std::exit(1);
  }
  int st = 0;
  rusage uso{};
  wait4(pid, &st, 0, &uso);
  const auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&acoes);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "%s terminou com falha (%d)\n", argv[0], st);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), uso.ru_maxrss};
}

template <class T>
T Mediana(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `nosso` and `ancora` in turn `vezes` times (`antes` runs first, untimed) and prints the
// medians and ratios.
void Compara(const char* nome, int vezes, const std::vector<std::string>& nosso,
             const std::vector<std::string>& ancora, void (*antes)()) {
  std::vector<double> msN, msA;
  std::vector<long> kbN, kbA;
  for (int i = 0; i < 3; ++i) {  // warm the page cache
    if (antes) antes();
    Roda(nosso);
    Roda(ancora);
  }
  for (int i = 0; i < vezes; ++i) {
    if (antes) antes();
    const Medida n = Roda(nosso);
    const Medida a = Roda(ancora);
    msN.push_back(n.ms);
    kbN.push_back(n.kb);
    msA.push_back(a.ms);
    kbA.push_back(a.kb);
  }
  const double tn = Mediana(msN), ta = Mediana(msA);
  const double mn = Mediana(kbN) / 1024.0, ma = Mediana(kbA) / 1024.0;
  std::printf(
      "%-8s nosso %7.2f ms %6.1f MB | âncora %7.2f ms %6.1f MB | razão %5.2fx tempo %5.2fx "
      "memória\n",
      nome, tn, mn, ta, ma, tn / ta, mn / ma);
}

fs::path gDir;

void LimpaImpChq() {
  for (const auto& e : fs::directory_iterator(gDir / "imp" / "ImpChq")) fs::remove(e.path());
}

}  // namespace

int main(int argc, char** argv) {
  const int vezes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::string build = QUORVELT_BUILD_DIR;
  char modelo[] = "/tmp/quorvelt-processos.XXXXXX";
  gDir = mkdtemp(modelo);
  fs::create_directories(gDir / "imp" / "ImpChq");
  std::ofstream(gDir / "imp" / "default") << "ImpChq\n";
  const fs::path ini = gDir / "q.ini";
  std::ofstream(ini) << "[Salao]\nFlaCaixinha=S\n[Impressora]\nCheque=1\nCaixinha=1\n"
                        "Comm=9600,n,8,1\n[ImpCart]\nTipo=1\n[Sistema]\nImpressoras="
                     << (gDir / "imp").string() << "\n";
  setenv("QUORVELT_CONFIG", ini.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const std::string modprint = build + "/modprint";
  Roda({modprint, "--sim", "ativo"});  // the store now holds every key start-up writes

  std::printf("%d execuções de cada, alternadas; medianas\n", vezes);
  Compara("partida", vezes, {modprint, "--sim", "ativo"}, {build + "/bench/anchors/qcore"},
          nullptr);
  Compara("página", vezes, {modprint, "cheque", "100", "20270105", "7", "SALAO LTDA"},
          {build + "/bench/anchors/qpdf", (gDir / "ancora.pdf").string()}, LimpaImpChq);
  fs::remove_all(gDir);
  return 0;
}
