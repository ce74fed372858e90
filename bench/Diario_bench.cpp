// What the journal of documents costs. One tip slip (a batch of one) through the control, with
// the journal and without it (the platform's journal taken away), on the Epson "ImpCheque" as a
// raw folder printer, and on the serial slip printer (a pseudo-terminal) read as fast as it
// comes and at the pace of a 115200 baud line: the README gives the ratios. Then a document's
// two commits alone. Then a journal of 100 000 rows asked for its documents in doubt,
// as `modprint diario --estado em-duvida` asks: in this process, and as the whole program.
// DIARIO_BENCH_LINHAS sets another number of rows.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "adapters/diario/DiarioSqlite.h"
#include "bench/ArmazemMemoria.h"
#include "control/ModPrint.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

class OperadorMudo : public Operador {
 public:
  void Mensagem(const std::string&) override {}
  void Exclamacao(const std::string&) override {}
  bool Pergunta(const std::string&) override { return true; }
};

class SemDialogo : public DialogoParametros {
 public:
  void Abre() override {}
};

std::string PastaTemp() {
  std::string modelo = (fs::temp_directory_path() / "diario-bench.XXXXXX").string();
  return ::mkdtemp(modelo.data()) ? modelo : std::string();
}

// A control on the system's adapters over a store in memory, its journal in a folder of its
// own; `comDiario` false takes the journal away.
struct Balcao {
  Balcao(bool comDiario, bool serial, double ritmo)
      : pasta(PastaTemp()),
        pty(ritmo > 0 ? OpcoesLeitorPty().Cru().Ritmo(ritmo) : OpcoesLeitorPty().Cru()) {
    ::setenv("XDG_STATE_HOME", (pasta + "/estado").c_str(), 1);
    armazem.v = {{{"Salao", "FlaCaixinha"}, "S"},
                 {{"Salao", "Serial"}, "1"},
                 {{"Impressora", "Caixinha"}, serial ? "0" : "1"},
                 {{"Portas", "COM1"}, pty.Caminho()},
                 {{"Sistema", "Impressoras"}, pasta + "/impressoras"}};
    fs::create_directories(pasta + "/impressoras/ImpCheque");
    std::ofstream(pasta + "/impressoras/ImpCheque/raw");
    std::ofstream(pasta + "/impressoras/default") << "ImpCheque";
    plataforma = NovaPlataformaSistema(armazem, operador, dialogo);
    if (!comDiario) plataforma->diario = nullptr;
    controle.reset(new ModPrint(ModPrintInterno::Cria(*plataforma)));
    // One slip's bytes, as the printer gets them.
    if (serial) {
      Caixinha();
      tamanho = pty.Tira(1, std::chrono::milliseconds(50), std::chrono::seconds(5)).size();
    }
  }
  ~Balcao() {
    controle.reset();
    plataforma.reset();
    std::error_code e;
    fs::remove_all(pasta, e);
  }
  bool Caixinha() {
    return controle->mSubImpCaixinha_inicia() &&
           controle->mSubImpCaixinha_print("Salão Bela Vista", "001", "15.50",
                                           "Márcia Aparecida") &&
           controle->mSubImpCaixinha_finaliza();
  }

  std::string pasta;
  LeitorPty pty;
  ArmazemMemoria armazem;
  OperadorMudo operador;
  SemDialogo dialogo;
  std::shared_ptr<Plataforma> plataforma;
  std::unique_ptr<ModPrint> controle;
  std::size_t tamanho = 1;
};

// range(1): 0 the folder printer, 1 the pty as fast as it reads, 2 the pty at 11 520 B/s.
void BM_Caixinha(benchmark::State& state) {
  const bool comDiario = state.range(0) != 0;
  const bool serial = state.range(1) != 0;
  const double ritmo = state.range(1) == 2 ? 11'520 : 0;
  Balcao b(comDiario, serial, ritmo);
  for (auto _ : state) {
    if (!b.Caixinha()) state.SkipWithError("a caixinha não saiu");
    // The slip has left when the printer has all of it (the ten blank lines end it).
    if (serial) b.pty.Tira(b.tamanho, std::chrono::milliseconds(0), std::chrono::seconds(5));
  }
  // Every slip of the run left its row, and no more.
  if (comDiario) {
    RegistrosSqlite r(b.pasta + "/estado/quorvelt/diario.sqlite");
    const auto linhas = r.Lista({std::nullopt, std::nullopt, 1});
    state.counters["linhas"] = static_cast<double>(linhas.empty() ? 0 : linhas.front().id);
  }
  state.SetLabel(std::string(!serial     ? "ImpCheque (pasta)"
                             : ritmo > 0 ? "serial (pty a 115200)"
                                         : "serial (pty, sem ritmo)") +
                 (comDiario ? ", com diário" : ", sem diário"));
}
BENCHMARK(BM_Caixinha)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"diario", "serial"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->UseRealTime();

// A document's two commits alone: its row, and its last state; range(0) 1: a keyed document,
// whose row waits for the disk.
void BM_DuasEscritas(benchmark::State& state) {
  const bool comChave = state.range(0) != 0;
  const std::string pasta = PastaTemp();
  RegistrosSqlite r(pasta + "/diario.sqlite");
  diario::Documento d;
  d.tipo = diario::Tipo::Caixinha;
  d.aparelho = "COM1";
  d.endereco = "/dev/ttyS0";
  d.resumo = "1 caixinha";
  d.digesto = "0123456789abcdef";
  d.estado = diario::Estado::Enviando;
  d.processo = {"boot", 1, 1};
  std::int64_t n = 0;
  for (auto _ : state) {
    if (comChave) d.chave = "hospede-" + std::to_string(++n);
    const auto id = r.Insere(d);
    r.Muda(id, diario::Estado::Entregue, "", "", 2);
  }
  state.counters["commits_por_documento"] =
      static_cast<double>(r.Commits()) / static_cast<double>(state.iterations());
  std::error_code e;
  fs::remove_all(pasta, e);
}
BENCHMARK(BM_DuasEscritas)->ArgName("chave")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A journal of `n` rows, one in a hundred in doubt, written in one transaction.
std::string DiarioGrande(const std::string& pasta, int n) {
  const std::string arquivo = pasta + "/estado/quorvelt/diario.sqlite";
  { RegistrosSqlite criado(arquivo); }
  sqlite3* db = nullptr;
  sqlite3_open(arquivo.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO documentos(chave, tipo, aparelho, endereco, quando, mudou, "
                     "digesto, resumo, estado, motivo, trabalho, anterior, boot, pid, inicio) "
                     "VALUES (?1, 'caixinha', 'COM1', '/dev/ttyS0', ?2, ?2, '0123456789abcdef', "
                     "'3 caixinhas', ?3, '', '', 0, 'boot', 1, 1)",
                     -1, &st, nullptr);
  const auto agora = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  for (int i = 0; i < n; ++i) {
    const std::string chave = "lote-" + std::to_string(i);
    sqlite3_bind_text(st, 1, chave.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, agora - static_cast<std::int64_t>(n - i) * 60'000);
    sqlite3_bind_text(st, 3, i % 100 == 0 ? "em-duvida" : "confirmado", -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return arquivo;
}

int Linhas() {
  const char* e = std::getenv("DIARIO_BENCH_LINHAS");
  return e && *e ? std::atoi(e) : 100'000;
}

void BM_EmDuvidaNoDiario(benchmark::State& state) {
  const std::string pasta = PastaTemp();
  const std::string arquivo = DiarioGrande(pasta, Linhas());
  RegistrosSqlite r(arquivo);
  std::size_t n = 0;
  for (auto _ : state) {
    n = r.Lista({std::nullopt, diario::Estado::EmDuvida, 50}).size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["linhas"] = Linhas();
  state.counters["achadas"] = static_cast<double>(n);
  std::error_code e;
  fs::remove_all(pasta, e);
}
BENCHMARK(BM_EmDuvidaNoDiario)->Unit(benchmark::kMillisecond);

// The whole program: start, open the journal (its start marks nothing here), list, exit.
void BM_ModprintDiarioEmDuvida(benchmark::State& state) {
  const std::string pasta = PastaTemp();
  DiarioGrande(pasta, Linhas());
  const std::string modprint = std::string(QUORVELT_BUILD_DIR) + "/modprint";
  const std::string estado = pasta + "/estado";
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_STATE_HOME", estado.c_str(), 1);
      ::setenv("QUORVELT_CONFIG", (pasta + "/q.ini").c_str(), 1);
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
      ::execl(modprint.c_str(), "modprint", "diario", "--estado", "em-duvida", nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("modprint diario falhou");
  }
  state.counters["linhas"] = Linhas();
  std::error_code e;
  fs::remove_all(pasta, e);
}
BENCHMARK(BM_ModprintDiarioEmDuvida)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvelt
