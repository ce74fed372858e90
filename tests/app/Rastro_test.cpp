// QUORVELT_RASTRO through the real program: a trace that cannot be used never stops a print
// and is said once; several programs tracing to one file at once leave every record whole;
// what the raw printer got is what the trace shows.

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/TestePortas.h"
#include "tests/adapters/LeRastro.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using fakes::DirTemp;
using ::testing::HasSubstr;

std::size_t Conta(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

class RastroNoPrograma : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env(const std::string& rastro) const {
    return {{"QUORVELT_CONFIG", dir / "q.ini"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"QUORVELT_RASTRO", rastro}};
  }
  DirTemp dir;
};

// The four ports of "Testar" each open with the trace: each still gets its text, and the
// trace that cannot be used is said once, with why.
TEST_F(RastroNoPrograma, RastroQueNaoPodeSerUsadoNaoParaAImpressaoEEDitoUmaVez) {
  struct Caso {
    const char* nome;
    std::string caminho;
    std::function<void()> prepara;
    const char* falhou;  // what could not be done with it
    std::string motivo;
  };
  const std::string alvo = dir / "alvo.txt";
  std::vector<Caso> casos{
      {"pasta que não existe", dir / "nao/ha/rastro.txt", [] {}, "abrir",
       "o arquivo ou a pasta não existe"},
      {"link simbólico", dir / "link.txt",
       [&] {
         fakes::GravaArquivo(alvo, "");
         fs::create_symlink(alvo, dir / "link.txt");
       },
       "abrir", "é um link simbólico, e o rastro não segue links"},
      {"uma pasta", dir / "pasta", [&] { fs::create_directory(dir / "pasta"); }, "abrir",
       "é uma pasta, não um arquivo"},
      {"FIFO sem leitor", dir / "fifo", [&] { ::mkfifo((dir / "fifo").c_str(), 0600); }, "abrir",
       "ninguém recebe do outro lado (um FIFO sem leitor, ou um dispositivo ausente)"},
  };
  const std::string alheio = dir / "alheio";
  if (::geteuid() == 0) {
    // Another user's file is not used, whatever its permissions: its owner would read what
    // goes in. A link another user planted on the way (in a folder anyone may write to) is not
    // followed: it could lead to any file.
    const auto DeOutro = [](const fs::path& p) {
      [[maybe_unused]] const int r = ::lchown(p.c_str(), 65534, 65534);
    };
    casos.push_back({"de outro usuário, legível por todos", dir / "outro.txt",
                     [&] {
                       fakes::GravaArquivo(dir / "outro.txt", "");
                       ::chmod((dir / "outro.txt").c_str(), 0666);
                       DeOutro(dir / "outro.txt");
                     },
                     "usar",
                     "o arquivo é do usuário nobody, que leria os valores e nomes do rastro: use "
                     "um arquivo novo, seu"});
    casos.push_back({"de outro usuário, só dele", dir / "dele.txt",
                     [&] {
                       fakes::GravaArquivo(dir / "dele.txt", "");
                       ::chmod((dir / "dele.txt").c_str(), 0600);
                       DeOutro(dir / "dele.txt");
                     },
                     "usar",
                     "o arquivo é do usuário nobody, que leria os valores e nomes do rastro: use "
                     "um arquivo novo, seu"});
    casos.push_back({"link de outro usuário no caminho", dir / "publica/atalho/rastro.txt",
                     [&] {
                       fs::create_directories(dir / "publica");
                       ::chmod((dir / "publica").c_str(), 01777);
                       fs::create_directories(alheio);
                       fs::create_directory_symlink(alheio, dir / "publica/atalho");
                       DeOutro(dir / "publica/atalho");
                     },
                     "abrir",
                     "o caminho passa por " + (dir / "publica/atalho") +
                         ", um link simbólico de outro usuário, que não é seguido"});
  }
  for (const Caso& c : casos) {
    c.prepara();
    LeitorPty p[4];
    std::string ini = "[Salao]\nFlaCaixinha=N\n[Impressora]\nComm=\"9600,n,8,1\"\n[Portas]\n";
    for (int i = 0; i < 4; ++i) ini += "COM" + std::to_string(i + 1) + "=" + p[i].Caminho() + "\n";
    fakes::GravaArquivo(dir / "q.ini", ini);
    const auto s = fakes::Modprint({"testar"}, Env(c.caminho));
    EXPECT_EQ(s.status, 0) << c.nome << "\n" << s.err;
    for (auto& pty : p) EXPECT_EQ(pty.Le(42), TextoTeste()) << c.nome;
    const std::string aviso = "Rastro: não foi possível " + std::string(c.falhou) + " o rastro \"" +
                              c.caminho + "\" (QUORVELT_RASTRO): " + c.motivo +
                              "; a impressão segue sem rastro\n";
    EXPECT_EQ(Conta(s.err, aviso), 1u) << c.nome << "\n" << s.err;
    EXPECT_EQ(Conta(s.err, "Rastro:"), 1u) << c.nome << "\n" << s.err;
  }
  // The link's target was never written through it, nor the other user's files.
  EXPECT_EQ(fakes::LeArquivo(alvo), "");
  if (::geteuid() == 0) {
    EXPECT_EQ(fakes::LeArquivo(dir / "dele.txt"), "");
    EXPECT_FALSE(fs::exists(alheio + "/rastro.txt"));
  }
}

// A link of one's own on the way (a folder the technician moved and linked back) is followed.
TEST_F(RastroNoPrograma, LinkProprioNoCaminhoESeguido) {
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "atalho");
  LeitorPty p[4];
  std::string ini = "[Salao]\nFlaCaixinha=N\n[Impressora]\nComm=\"9600,n,8,1\"\n[Portas]\n";
  for (int i = 0; i < 4; ++i) ini += "COM" + std::to_string(i + 1) + "=" + p[i].Caminho() + "\n";
  fakes::GravaArquivo(dir / "q.ini", ini);
  const auto s = fakes::Modprint({"testar"}, Env(dir / "atalho/rastro.txt"));
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(Conta(s.err, "Rastro:"), 0u) << s.err;
  EXPECT_THAT(fakes::LeArquivo(dir / "real/rastro.txt"), HasSubstr("COM1"));
}

// Programs tracing to one file at the same time: every record whole, the offsets of every
// dump in order, and each program's document in the trace exactly as its printer got it.
TEST_F(RastroNoPrograma, VariosProgramasNoMesmoRastroNaoMisturamRegistros) {
  fs::create_directories(dir / "impressoras/ImpCheque");
  fakes::GravaArquivo(dir / "impressoras/ImpCheque/raw", "");
  fakes::GravaArquivo(dir / "impressoras/default", "ImpCheque");
  fakes::GravaArquivo(dir / "q.ini",
                      "[Salao]\nFlaCaixinha=S\n[Impressora]\nCaixinha=1\n"
                      "[Sistema]\nImpressoras=" +
                          dir / "impressoras" + "\n");
  std::vector<std::string> args{"caixinha"};
  for (int i = 0; i < 60; ++i) {
    for (const char* a : {"Salão Bela Vista", "001", "15.50", "Márcia Aparecida"})
      args.push_back(a);
  }
  const std::string rastro = dir / "rastro.txt";
  constexpr int kProgramas = 4;
  std::vector<std::future<fakes::Saida>> rodando;
  for (int i = 0; i < kProgramas; ++i) {
    rodando.push_back(
        std::async(std::launch::async, [&] { return fakes::Modprint(args, Env(rastro)); }));
  }
  for (auto& r : rodando) {
    const auto s = r.get();
    EXPECT_EQ(s.status, 0) << s.err;
  }
  const auto r = teste::LeRastro(fakes::LeArquivo(rastro));
  ASSERT_EQ(r.falha, "");
  std::map<long, std::string> porPrograma;
  for (const auto& g : r.registros) {
    if (g.texto.rfind("envia", 0) == 0) porPrograma[g.pid] += g.bytes;
  }
  std::multiset<std::string> documentos, rastreados;
  for (const auto& e : fs::directory_iterator(dir / "impressoras/ImpCheque")) {
    if (e.path().extension() == ".prn") documentos.insert(fakes::LeArquivo(e.path()));
  }
  for (const auto& [pid, bytes] : porPrograma) rastreados.insert(bytes);
  ASSERT_EQ(documentos.size(), static_cast<std::size_t>(kProgramas));
  EXPECT_EQ(rastreados, documentos);
  // Larger than one record: each document went as several.
  EXPECT_GT(documentos.begin()->size(), 4096u);
  EXPECT_THAT(r.Textos("impressora ImpCheque"),
              ::testing::Contains(HasSubstr("documento entregue (")));
  struct stat st {};
  ASSERT_EQ(::stat(rastro.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quorvelt
