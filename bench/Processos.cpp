// Whole-process timings against their anchors, run in turn so that both see the same machine:
//   partida   the host's start-up (`modprint --sim ativo` on a store that holds its keys) against
//             a bare QCoreApplication;
//   página    one check page to the folder printer "ImpChq" (`modprint cheque`) against an
//             offscreen QGuiApplication writing one text line with QPdfWriter, against the
//             same anchor writing its file as durably as the folder printer (`página+fsync`: a
//             temporary file flushed to the disk, then renamed), and against the same anchor
//             drawing the check's own texts in its font, at its two sizes and places, as durably
//             (`mesma-folha`: what a bare program does for the same page); every run, ours and
//             the anchors', writes a new file;
//   bruto     a batch of four tip slips to the raw folder printer "ImpCheque" against the floor
//             of a durable delivery: `dd conv=fsync` writing the batch's same bytes to a new file
//             in the same folder and flushing it to the disk (`cat` followed by `fsync`); and
//             `modprint --version` against the same anchor (`bruto:partida`: the start-up alone);
//   pasta     one PPLB card to a raw folder printer that holds 10 000 numbered files (and keeps
//             the run's cards) against the same card to one whose folder is emptied before each
//             run;
//   cups      one tip slip to the raw queue "ImpCheque" of a private cupsd against `lp -d
//             ImpCheque` of the same bytes on the same queue, per process, and end to end in
//             jobs a second (a round of jobs from the first start to the last one printed);
//   serial    tip slips to COM1, a pty read at 9600 B/s, against `cat` of the same bytes into
//             the same pty: processor time as a share of the line's time, and wake-ups
//             (context switches) per second of line time.
// Each row runs ours and its anchor in turn (the page's three anchors in the same rounds) and
// prints the medians of wall time and maximum resident set size, and the ratio of wall times
// pair by pair: its minimum and its median. The private cupsd needs root and cupsd; without them
// the CUPS figures are skipped.
//
// PROCESSOS_MODPRINT names the program to measure (default: the build tree's), so the figures
// can be taken from an installed package, where the loader finds the libraries as a salon's
// machine does.
//
//   build/bench/processos [RUNS] [ROW...]  (default 200; the serial and end-to-end figures take
//                                          fewer, PROCESSOS_SLIPS slips a serial run, default
//                                          20; the rows named, or all: partida, página, bruto,
//                                          pasta, cups, serial)

#include <fcntl.h>
#include <signal.h>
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
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "twin/virtual/LeitorPty.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Medida {
  double ms = 0;
  long kb = 0;       // maximum resident set size
  double cpuMs = 0;  // user and system
  long trocas = 0;   // context switches, voluntary or not: the times it slept or was put aside
};

// Runs the program with its outputs to /dev/null (its standard output to `saida` when given);
// its time from spawn to reaping. Leading NAME=VALUE words are set in its environment.
Medida Roda(const std::vector<std::string>& args, const std::string& saida = "/dev/null") {
  std::vector<char*> argv, envp;
  std::size_t i = 0;
  for (; i < args.size() && args[i].find('=') != std::string::npos; ++i) {
    envp.push_back(const_cast<char*>(args[i].c_str()));
  }
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    bool trocada = false;
    for (std::size_t j = 0; j < i; ++j) {
      trocada = trocada || v.substr(0, v.find('=') + 1) ==
                               std::string_view(args[j]).substr(0, args[j].find('=') + 1);
    }
    if (!trocada) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  for (; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data()) != 0) {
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
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), uso.ru_maxrss,
          ms(uso.ru_utime) + ms(uso.ru_stime), uso.ru_nvcsw + uso.ru_nivcsw};
}

template <class T>
T Mediana(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Ancora {
  const char* nome;  // the row's
  std::vector<std::string> args;
};

// Runs `nosso` and each anchor in turn `vezes` times (`antes` before each run, untimed; ours
// first in one round and last in the next) and prints one row per anchor: the medians, and the
// ratios of wall time pair by pair (minimum and median) against our run of the same round.
void Compara(int vezes, const std::vector<std::string>& nosso, const std::vector<Ancora>& ancoras,
             void (*antes)()) {
  const std::size_t n = ancoras.size();
  std::vector<double> msN;
  std::vector<long> kbN;
  std::vector<std::vector<double>> msA(n), razoes(n);
  std::vector<std::vector<long>> kbA(n);
  const auto roda = [&](const std::vector<std::string>& args) {
    if (antes) antes();
    return Roda(args);
  };
  for (int i = 0; i < 3; ++i) {  // warm the page cache
    roda(nosso);
    for (const Ancora& a : ancoras) roda(a.args);
  }
  for (int i = 0; i < vezes; ++i) {
    const bool nossoPrimeiro = i % 2 == 0;
    std::vector<Medida> a(n);
    Medida m;
    if (nossoPrimeiro) m = roda(nosso);
    for (std::size_t j = 0; j < n; ++j) a[j] = roda(ancoras[j].args);
    if (!nossoPrimeiro) m = roda(nosso);
    msN.push_back(m.ms);
    kbN.push_back(m.kb);
    for (std::size_t j = 0; j < n; ++j) {
      msA[j].push_back(a[j].ms);
      kbA[j].push_back(a[j].kb);
      razoes[j].push_back(m.ms / a[j].ms);
    }
  }
  const double tn = Mediana(msN), mn = Mediana(kbN) / 1024.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double ta = Mediana(msA[j]), ma = Mediana(kbA[j]) / 1024.0;
    std::printf(
        "%-12s nosso %7.2f ms %6.1f MB | âncora %7.2f ms %6.1f MB | razão %5.2fx (mín. %5.2fx) "
        "tempo %5.2fx memória\n",
        ancoras[j].nome, tn, mn, ta, ma, Mediana(razoes[j]),
        *std::min_element(razoes[j].begin(), razoes[j].end()), mn / ma);
  }
}

void Compara(const char* nome, int vezes, const std::vector<std::string>& nosso,
             const std::vector<std::string>& ancora, void (*antes)()) {
  Compara(vezes, nosso, {{nome, ancora}}, antes);
}

fs::path gDir;

// Each run of a page row writes a new file, ours and the anchor's alike, as each document on the
// folder printer is one.
void LimpaImpChq() {
  for (const auto& e : fs::directory_iterator(gDir / "imp" / "ImpChq")) fs::remove(e.path());
  fs::remove(gDir / "ancora.pdf");
}

void LimpaImpCheque() {
  for (const auto& e : fs::directory_iterator(gDir / "imp" / "ImpCheque")) {
    if (e.path().filename() != "raw") fs::remove(e.path());
  }
}

void LimpaVazia() {
  for (const auto& e : fs::directory_iterator(gDir / "vazia" / "Etiqueta")) {
    if (e.path().filename() != "raw") fs::remove(e.path());
  }
}

// A printers' folder with the raw printer "Etiqueta" as the default, holding `arquivos`
// numbered labels, and the settings that print cards there; the settings' path.
fs::path Etiquetas(const std::string& nome, int arquivos) {
  const fs::path raiz = gDir / nome, dir = raiz / "Etiqueta";
  fs::create_directories(dir);
  std::ofstream(dir / "raw");
  std::ofstream(raiz / "default") << "Etiqueta\n";
  char n[32];
  for (int i = 1; i <= arquivos; ++i) {
    std::snprintf(n, sizeof n, "%04d.prn", i);
    std::ofstream(dir / n) << "etiqueta\n";
  }
  const fs::path ini = gDir / (nome + ".ini");
  std::ofstream(ini) << "[Sistema]\nImpressoras=" << raiz.string()
                     << "\n[ImpCart]\nTipo=0\n[Salao]\nFlaCaixinha=N\n";
  return ini;
}

// The verb's arguments for `n` tip slips.
std::vector<std::string> Slips(const std::string& modprint, int n) {
  std::vector<std::string> a{modprint, "caixinha"};
  for (int i = 0; i < n; ++i) {
    a.insert(a.end(), {"SALAO BELEZA", std::to_string(1000 + i), "10.50", "ANA PAULA"});
  }
  return a;
}

void Grava(const fs::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
}

std::string Le(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A private cupsd with the salon's queues, started by the tests' script and stopped by it.
struct Cupsd {
  std::map<std::string, std::string> v;
  std::string script = std::string(QUORVELT_SOURCE_DIR) + "/tests/cups/cupsd-privado.sh";
  Cupsd() {
    FILE* f = popen((script + " start servidor 2>/dev/null").c_str(), "r");
    if (!f) return;
    char linha[1024];
    while (std::fgets(linha, sizeof linha, f)) {
      std::string l(linha);
      const auto igual = l.find('='), inicio = l.find(' ');
      if (l.rfind("export ", 0) != 0 || igual == std::string::npos) continue;
      std::string valor = l.substr(igual + 1);
      while (!valor.empty() && (valor.back() == '\n' || valor.back() == '\'')) valor.pop_back();
      if (!valor.empty() && valor.front() == '\'') valor.erase(0, 1);
      v[l.substr(inicio + 1, igual - inicio - 1)] = valor;
    }
    pclose(f);
  }
  bool ok() const { return v.count("QUORVELT_TEST_CUPS_SERVER") != 0; }
  std::size_t Capturados() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(v.at("QUORVELT_TEST_CUPS_CAPTURA"))) {
      n += e.path().filename().string().rfind("ImpCheque-", 0) == 0 &&
           e.path().extension() == ".bin";
    }
    return n;
  }
  // Until `n` jobs of "ImpCheque" are printed; false after a minute.
  bool Espera(std::size_t n) const {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Capturados() < n) {
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  ~Cupsd() {
    if (!ok()) return;
    for (const auto& [k, valor] : v) setenv(k.c_str(), valor.c_str(), 1);
    std::system((script + " stop").c_str());
  }
};

// One round of `n` jobs, each process started when the last one ended, from the first start to
// the last job printed: jobs a second.
double Vazao(const Cupsd& c, const std::vector<std::string>& comando, int n) {
  const std::size_t antes = c.Capturados();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) Roda(comando);
  if (!c.Espera(antes + static_cast<std::size_t>(n))) {
    std::fprintf(stderr, "os jobs não saíram\n");
    std::exit(1);
  }
  return n / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void CompCups(int vezes, const std::string& modprint) {
  Cupsd cupsd;
  if (!cupsd.ok()) {
    std::printf("cups     pulado: o cupsd próprio não iniciou (precisa de root e de cupsd)\n");
    return;
  }
  const fs::path ini = gDir / "cups.ini";
  Grava(ini,
        "[Salao]\nFlaCaixinha=S\n[Impressora]\nCheque=1\nCaixinha=1\n"
        "Comm=9600,n,8,1\n[ImpCart]\nTipo=1\n");
  setenv("QUORVELT_CONFIG", ini.c_str(), 1);
  setenv("CUPS_SERVER", cupsd.v["QUORVELT_TEST_CUPS_SERVER"].c_str(), 1);
  const std::vector<std::string> nosso = Slips(modprint, 1);
  Roda(nosso);  // the store now holds every key; the slip's bytes are the anchor's
  if (!cupsd.Espera(1)) return;
  fs::path primeiro;
  for (const auto& e : fs::directory_iterator(cupsd.v["QUORVELT_TEST_CUPS_CAPTURA"])) {
    primeiro = e.path();
  }
  const fs::path bytes = gDir / "slip.bin";
  fs::copy_file(primeiro, bytes);
  const std::vector<std::string> lp{"/usr/bin/lp", "-d", "ImpCheque", bytes.string()};
  Compara("cups", vezes, nosso, lp, nullptr);

  std::vector<double> n, a;
  const int rodadas = std::max(3, vezes / 20), jobs = 20;
  for (int i = 0; i < rodadas; ++i) {
    n.push_back(Vazao(cupsd, nosso, jobs));
    a.push_back(Vazao(cupsd, lp, jobs));
  }
  const double vn = Mediana(n), va = Mediana(a);
  std::printf(
      "cups     nosso %7.1f jobs/s       | âncora %7.1f jobs/s       | razão %5.2fx vazão "
      "(%d rodadas de %d, %zu bytes)\n",
      vn, va, va / vn, rodadas, jobs, static_cast<std::size_t>(fs::file_size(bytes)));
}

// Serial slips to a pty read at the pace of a 9600 B/s line, against `cat` of the same bytes.
void CompSerial(const std::string& modprint) {
  const char* e = std::getenv("PROCESSOS_SLIPS");
  const int slips = e ? std::max(1, std::atoi(e)) : 20;
  constexpr double kTaxa = 9600;
  quorvelt::LeitorPty impressora(quorvelt::OpcoesLeitorPty().Cru().Pausada().Ritmo(kTaxa));
  const fs::path ini = gDir / "serial.ini";
  Grava(ini,
        "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCheque=0\nCaixinha=0\n"
        "Comm=9600,n,8,1\n[ImpCart]\nTipo=1\n[Portas]\nCOM1=" +
            impressora.Caminho() + "\n");
  setenv("QUORVELT_CONFIG", ini.c_str(), 1);
  const std::vector<std::string> nosso = Slips(modprint, slips);
  const fs::path bytes = gDir / "serial.bin";
  // One run, its bytes kept for the anchor.
  impressora.Continua();
  Roda(nosso);
  Grava(bytes, impressora.Para());
  const std::size_t total = fs::file_size(bytes);
  const std::vector<std::string> cat{"/bin/cat", bytes.string()};
  const double linha = static_cast<double>(total) / kTaxa;  // the line's own time, in seconds

  std::vector<double> cpuN, cpuA, acN, acA;
  const int vezes = 5;
  for (int i = 0; i < vezes; ++i) {
    for (bool ancora : {false, true}) {
      quorvelt::LeitorPty p(quorvelt::OpcoesLeitorPty().Cru().Pausada().Ritmo(kTaxa));
      Grava(ini,
            "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCheque=0\nCaixinha=0\n"
            "Comm=9600,n,8,1\n[ImpCart]\nTipo=1\n[Portas]\nCOM1=" +
                p.Caminho() + "\n");
      p.Continua();
      const Medida m = ancora ? Roda(cat, p.Caminho()) : Roda(nosso);
      p.Recebido(total, std::chrono::milliseconds(0), std::chrono::seconds(30));
      (ancora ? cpuA : cpuN).push_back(100.0 * m.cpuMs / 1e3 / linha);
      (ancora ? acA : acN).push_back(static_cast<double>(m.trocas) / linha);
    }
  }
  std::printf(
      "serial   nosso %6.3f %% cpu %5.1f trocas/s | âncora %6.3f %% cpu %5.1f trocas/s "
      "| razão %5.2fx cpu (%zu bytes a 9600 B/s, %d vezes)\n",
      Mediana(cpuN), Mediana(acN), Mediana(cpuA), Mediana(acA), Mediana(cpuN) / Mediana(cpuA),
      total, vezes);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as soon as it is measured
  const int vezes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::vector<std::string> linhas(argv + std::min(argc, 2), argv + argc);
  const auto roda = [&](const char* linha) {
    return linhas.empty() || std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
  };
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
  // A journal of the run's own, not the user's.
  fs::create_directories(gDir / "estado");
  setenv("XDG_STATE_HOME", (gDir / "estado").c_str(), 1);
  const char* outro = std::getenv("PROCESSOS_MODPRINT");
  const std::string modprint = outro && *outro ? outro : build + "/modprint";
  Roda({modprint, "--sim", "ativo"});  // the store now holds every key start-up writes

  std::printf("%d execuções de cada, alternadas; medianas\n", vezes);
  if (roda("partida")) {
    Compara("partida", vezes, {modprint, "--sim", "ativo"}, {build + "/bench/anchors/qcore"},
            nullptr);
  }
  if (roda("página")) {
    // One round runs ours and the three anchors, so each row's ratios are of the same moments.
    const std::string qpdf = build + "/bench/anchors/qpdf", pdf = (gDir / "ancora.pdf").string();
    Compara(vezes, {modprint, "cheque", "100", "20270105", "7", "SALAO LTDA"},
            {{"página", {qpdf, pdf}},
             {"página+fsync", {qpdf, pdf, "fsync"}},
             {"mesma-folha", {qpdf, pdf, "cheque", "fsync"}}},
            LimpaImpChq);
  }

  fs::create_directories(gDir / "imp" / "ImpCheque");
  Grava(gDir / "imp" / "ImpCheque" / "raw", "");
  const fs::path bruto = gDir / "bruto.ini";
  Grava(bruto, Le(ini) + "[Impressora]\nCaixinha=1\n");
  setenv("QUORVELT_CONFIG", bruto.c_str(), 1);
  Roda({modprint, "--sim", "ativo"});
  if (roda("bruto")) {
    // The batch's own bytes, from one run, for the anchor.
    LimpaImpCheque();
    Roda(Slips(modprint, 4));
    fs::path lote;
    for (const auto& e : fs::directory_iterator(gDir / "imp" / "ImpCheque")) {
      if (e.path().extension() == ".prn") lote = e.path();
    }
    const fs::path bytes = gDir / "lote.bin";
    fs::copy_file(lote, bytes, fs::copy_options::overwrite_existing);
    const std::vector<std::string> dd{"/bin/dd", "if=" + bytes.string(),
                                      "of=" + (gDir / "imp" / "ImpCheque" / "dd.prn").string(),
                                      "conv=fsync", "status=none"};
    Compara("bruto", vezes, Slips(modprint, 4), dd, LimpaImpCheque);
    // The program's start alone (its libraries mapped and bound, no document) against the same
    // anchor: what of the batch's ratio is start-up.
    Compara("bruto:partida", vezes, {modprint, "--version"}, dd, LimpaImpCheque);
  }
  if (roda("pasta")) {
    const fs::path cheia = Etiquetas("cheia", 10000), vazia = Etiquetas("vazia", 0);
    const std::vector<std::string> cartao{modprint, "carteirinha", "12", "ANA"};
    std::vector<std::string> naCheia{"QUORVELT_CONFIG=" + cheia.string()},
        naVazia{"QUORVELT_CONFIG=" + vazia.string()};
    naCheia.insert(naCheia.end(), cartao.begin(), cartao.end());
    naVazia.insert(naVazia.end(), cartao.begin(), cartao.end());
    Roda(naCheia);  // the stores now hold every key start-up writes
    Roda(naVazia);
    Compara("pasta", vezes, naCheia, naVazia, LimpaVazia);
  }
  if (roda("cups")) CompCups(vezes, modprint);
  if (roda("serial")) CompSerial(modprint);
  fs::remove_all(gDir);
  return 0;
}
