// The agent's spool on disk: what a start takes up again (jobs without their end, results not
// taken), a torn last record left out, an earlier agent's files a job taken in, the file kept
// small while jobs come and go, one agent per station folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "adapters/mqtt/Mqtt.h"
#include "tests/fakes/Processo.h"

namespace {

namespace fs = std::filesystem;
using quorvelt::agente::AbreFilaArquivos;
using quorvelt::agente::Fila;
using quorvelt::fakes::GravaArquivo;
using quorvelt::fakes::LeArquivo;

std::unique_ptr<Fila> Abre(const fs::path& pasta) {
  std::string erro;
  auto f = AbreFilaArquivos(pasta.string(), erro);
  EXPECT_TRUE(f) << erro;
  return f;
}

// Pending items as "message|result" ("-" for no result), in order.
std::vector<std::string> Vivos(Fila& f) {
  std::vector<std::string> r;
  for (const auto& i : f.Pendentes()) r.push_back(i.mensagem + "|" + i.resultado.value_or("-"));
  return r;
}

TEST(FilaDoAgente, OutroComecoRetomaOQueNaoTerminou) {
  quorvelt::fakes::DirTemp dir;
  const fs::path pasta = dir / "estado/balcao01";
  std::uint64_t ultimo = 0;
  {
    auto f = Abre(pasta);
    const auto a = f->Guarda("job a");
    const auto b = f->Guarda(std::string("job b \0 with any bytes", 22));
    ultimo = f->Guarda("job c");
    f->Resultado(b, "result b");
    f->Resultado(a, "result a");
    f->Remove(a);
    // A second agent of the same station, on the same folder, is refused while this one lives.
    std::string erro;
    EXPECT_EQ(AbreFilaArquivos(pasta.string(), erro), nullptr);
    EXPECT_NE(erro.find("outro agente desta estação já roda nesta máquina"), std::string::npos)
        << erro;
  }
  auto f = Abre(pasta);
  EXPECT_EQ(Vivos(*f), (std::vector<std::string>{
                           std::string("job b \0 with any bytes", 22) + "|result b", "job c|-"}));
  EXPECT_GT(f->Guarda("job d"), ultimo);  // a number no pending job has
}

TEST(FilaDoAgente, UmRegistroPelaMetadeFicaDeFora) {
  quorvelt::fakes::DirTemp dir;
  const fs::path pasta = dir / "balcao01";
  {
    auto f = Abre(pasta);
    f->Guarda("job a");
    f->Guarda("job b, whose record the kill tore");
  }
  const fs::path arquivo = pasta / "fila";
  const std::string inteiro = LeArquivo(arquivo);
  for (const std::size_t corte : {std::size_t{3}, std::size_t{12}, std::size_t{30}}) {
    SCOPED_TRACE(corte);
    GravaArquivo(arquivo, inteiro.substr(0, inteiro.size() - corte));
    {
      auto f = Abre(pasta);
      EXPECT_EQ(Vivos(*f), (std::vector<std::string>{"job a|-"}));
      f->Guarda("job c");  // after the last whole record, not after the torn one
    }
    auto f = Abre(pasta);
    EXPECT_EQ(Vivos(*f), (std::vector<std::string>{"job a|-", "job c|-"}));
  }
  // A record whose bytes changed is not taken for a job either.
  std::string mudado = inteiro;
  mudado[mudado.size() - 2] ^= 0x20;
  GravaArquivo(arquivo, mudado);
  auto f = Abre(pasta);
  EXPECT_EQ(Vivos(*f), (std::vector<std::string>{"job a|-"}));
}

TEST(FilaDoAgente, OsArquivosDeUmAgenteAnteriorEntramNaFila) {
  quorvelt::fakes::DirTemp dir;
  const fs::path pasta = dir / "balcao01";
  fs::create_directories(pasta);
  GravaArquivo(pasta / "000000000007.msg", "old job 7");
  GravaArquivo(pasta / "000000000007.res", "old result 7");
  GravaArquivo(pasta / "000000000009.msg", "old job 9");
  GravaArquivo(pasta / "000000000010.msg.tmp", "half a job");
  GravaArquivo(pasta / "000000000011.msg", "");  // created, its bytes lost with the power
  {
    auto f = Abre(pasta);
    EXPECT_EQ(Vivos(*f), (std::vector<std::string>{"old job 7|old result 7", "old job 9|-"}));
  }
  std::vector<std::string> restam;
  for (const auto& e : fs::directory_iterator(pasta)) restam.push_back(e.path().filename());
  std::sort(restam.begin(), restam.end());
  EXPECT_EQ(restam, (std::vector<std::string>{"fila", "trava"}));
  auto f = Abre(pasta);
  EXPECT_EQ(Vivos(*f), (std::vector<std::string>{"old job 7|old result 7", "old job 9|-"}));
}

TEST(FilaDoAgente, OArquivoNaoCresceComOsTrabalhos) {
  quorvelt::fakes::DirTemp dir;
  const fs::path pasta = dir / "balcao01";
  const std::string grande(20000, 'x');
  std::uintmax_t maior = 0;
  {
    auto f = Abre(pasta);
    // One job stays pending the whole time (a result the broker never took): the file is
    // copied without the ended ones.
    const auto preso = f->Guarda("stuck job");
    f->Resultado(preso, "its result");
    for (int i = 0; i < 600; ++i) {
      const auto n = f->Guarda(grande + std::to_string(i));
      f->Resultado(n, "ok");
      f->Remove(n);
      maior = std::max(maior, fs::file_size(pasta / "fila"));
    }
    EXPECT_EQ(Vivos(*f), (std::vector<std::string>{"stuck job|its result"}));
    f->Remove(preso);
    // Nothing pending: emptied.
    for (int i = 0; i < 10; ++i) f->Remove(f->Guarda(grande));
  }
  EXPECT_LT(maior, 5u << 20);
  EXPECT_LT(fs::file_size(pasta / "fila"), 100000u);
  EXPECT_TRUE(Vivos(*Abre(pasta)).empty());
}

}  // namespace
