// The printer's own word through the real serial port: a tip-slip batch through ModPrint to an
// ESC/POS slip printer on a pseudo-terminal, on a raw TCP connection and behind a real RFC 2217
// server (ser2net), each printer answering DLE EOT for its state. A printer that cannot print
// receives no document byte; with "Estado" absent nothing is asked and the stream is the same.
// And the command line against `modprint virtual`.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "tests/adapters/Respondente.h"
#include "tests/adapters/Ser2net.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/ImpressoraVirtual.h"
#include "tests/fakes/Processo.h"
#include "tests/falhas/BancadaReal.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;
using falhas::BancadaReal;
using Modo = fakes::ImpressoraEscPos::Modo;
using teste::Respondente;
namespace fs = std::filesystem;

enum class Meio { Pty, Socket, Rfc2217 };

const char* Nome(Meio m) {
  return m == Meio::Pty ? "pty" : m == Meio::Socket ? "socket://" : "rfc2217://";
}

// The document once `n` bytes came, or what came when nothing more arrives for a while.
// What the printer took: `n` bytes when that many are expected; with none expected, what it
// holds once nothing more came for a while (the port has closed: the rest is on its way to the
// printer's reader, however loaded the machine).
std::string Documento(const Respondente& r, std::size_t n) {
  std::string d = r.Documento();
  auto quieto = std::chrono::steady_clock::now();
  for (auto ate = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < ate;) {
    if (n > 0 ? d.size() >= n : std::chrono::steady_clock::now() - quieto >= 300ms) break;
    std::this_thread::sleep_for(20ms);
    std::string agora = r.Documento();
    if (agora.size() != d.size()) quieto = std::chrono::steady_clock::now();
    d = std::move(agora);
  }
  return d;
}

// One batch of two slips to COM1 on `meio`, the printer in `modo`; "Estado/COM1" holds
// `estado` (empty: absent).
struct Lote {
  bool resultado = false;
  std::string documento;
  int perguntas = 0;
  std::vector<std::string> textos;  // what the operator was told
};

Lote Imprime(Meio meio, Modo modo, const std::string& estado, std::size_t esperado = 0) {
  if (meio == Meio::Rfc2217 && !teste::Ser2netInstalado()) return {};
  BancadaReal b{
      {"Impressora/Caixinha", "0"}, {"Impressora/Comm", "9600,n,8,1"}, {"Salao/Serial", "1"}};
  if (!estado.empty()) b.armazem.Grava("Estado", "COM1", estado);
  const Respondente::Jeito jeito{fakes::ImpressoraEscPos{modo, 40}};
  Respondente impressora(meio == Meio::Socket ? Respondente::Meio::Tcp : Respondente::Meio::Pty,
                         jeito);
  std::unique_ptr<teste::Ser2net> servidor;
  if (meio == Meio::Pty) {
    b.Liga(impressora.Endereco());
  } else if (meio == Meio::Socket) {
    b.armazem.Grava("Portas", "COM1", impressora.Endereco());
  } else {
    servidor = std::make_unique<teste::Ser2net>(
        b.dir, std::vector<teste::Ser2net::Linha>{{impressora.Endereco(), true}});
    b.armazem.Grava("Portas", "COM1", servidor->Endereco(0, "rfc2217"));
  }
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  Lote l;
  EXPECT_TRUE(controle.mSubImpCaixinha_inicia());
  for (const char* prof : {"Ana", "Bia"})
    EXPECT_TRUE(controle.mSubImpCaixinha_print("Salão Bela", "0001", "12.50", prof));
  l.resultado = controle.mSubImpCaixinha_finaliza();
  // A refused batch is given a moment, so a byte that went out anyway would be seen.
  if (!l.resultado) std::this_thread::sleep_for(200ms);
  l.documento = Documento(impressora, esperado);
  l.perguntas = impressora.Perguntas();
  l.textos = b.operador.textos;
  return l;
}

struct Caso {
  Modo modo;
  bool resultado;
  bool documento;      // the whole document reached the printer (else not a byte)
  const char* trecho;  // of the operator's text
};
const Caso kCasos[] = {
    {Modo::Pronta, true, true, ""},
    {Modo::SemPapel, false, false, "está sem papel"},
    {Modo::TampaAberta, false, false, "tampa aberta"},
    {Modo::SemPapelNoMeio, false, true, "o documento pode ter saído incompleto"},
    {Modo::Muda, false, false, "não responde"},
};

class EstadoNaPorta : public ::testing::TestWithParam<Meio> {
 protected:
  void SetUp() override {
    if (GetParam() == Meio::Rfc2217 && !teste::Ser2netInstalado())
      GTEST_SKIP() << "ser2net não está instalado (scripts/setup.sh)";
  }
};

TEST_P(EstadoNaPorta, RecusaAntesDoPrimeiroByteEConfereDepois) {
  const Meio meio = GetParam();
  // The stream as it is with nothing asked: the reference, and a printer that would not even
  // answer is never asked.
  const Lote sem = Imprime(meio, Modo::Muda, "");
  ASSERT_TRUE(sem.resultado);
  EXPECT_EQ(sem.perguntas, 0);
  ASSERT_NE(sem.documento.find("Bia"), std::string::npos) << fakes::Visivel(sem.documento);
  EXPECT_TRUE(sem.textos.empty());
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(::testing::Message() << Nome(meio) << " modo " << static_cast<int>(c.modo));
    const Lote l = Imprime(meio, c.modo, "escpos", c.documento ? sem.documento.size() : 0);
    EXPECT_EQ(l.resultado, c.resultado);
    if (c.documento) {
      // Byte for byte the stream sent without the questions: they go only before the first
      // byte and after the last.
      EXPECT_EQ(fakes::Visivel(l.documento), fakes::Visivel(sem.documento));
      EXPECT_EQ(l.perguntas, 6);
    } else {
      EXPECT_EQ(fakes::Visivel(l.documento), "");
    }
    if (c.resultado) {
      EXPECT_TRUE(l.textos.empty());
    } else {
      ASSERT_EQ(l.textos.size(), 1u);
      EXPECT_NE(l.textos[0].find(c.trecho), std::string::npos) << l.textos[0];
      EXPECT_NE(l.textos[0].find("COM1"), std::string::npos) << l.textos[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meios, EstadoNaPorta,
                         ::testing::Values(Meio::Pty, Meio::Socket, Meio::Rfc2217),
                         [](const auto& i) {
                           return std::string(i.param == Meio::Pty      ? "Pty"
                                              : i.param == Meio::Socket ? "Socket"
                                                                        : "Rfc2217");
                         });

// The documents the virtual printer kept.
int Documentos(const fs::path& pasta) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(pasta)) n += e.path().extension() == ".bin";
  return n;
}

TEST(EstadoNaLinhaDeComando, ImpressoraVirtualSemPapelNaoRecebeODocumento) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "impressora";
  fakes::ImpressoraVirtual v(pasta);
  ASSERT_FALSE(v.Endereco().empty()) << v.Saida();
  const std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", dir / "q.ini"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  for (const auto& [secao, chave, valor] :
       std::vector<std::array<std::string, 3>>{{"Salao", "FlaCaixinha", "S"},
                                               {"Salao", "Serial", "1"},
                                               {"Impressora", "Caixinha", "0"},
                                               {"Impressora", "Cheque", "0"},
                                               {"Impressora", "Comm", "9600,n,8,1"},
                                               {"Portas", "COM1", v.Endereco()},
                                               {"Estado", "COM1", "escpos"}}) {
    ASSERT_EQ(fakes::Modprint({"config", secao, chave, valor}, env).status, 0);
  }
  // A tip-slip batch and a check, each to the printer over socket:// COM1.
  const std::vector<std::vector<std::string>> documentos{
      {"caixinha", "Salão Bela", "0001", "12.50", "Ana"},
      {"cheque", "12.50", "", "7", "Salão Bela"}};
  struct Linha {
    const char* estado;
    int status;
    int documentos;  // kept by the printer afterwards
    const char* trecho;
  };
  const Linha linhas[] = {
      {"sem-papel", 1, 0, "está sem papel"},
      {"tampa-aberta", 1, 0, "tampa aberta"},
      {"pronta", 0, 1, ""},
  };
  int guardados = 0;
  for (const auto& documento : documentos) {
    for (const Linha& l : linhas) {
      SCOPED_TRACE(documento[0] + " " + l.estado);
      fakes::GravaArquivo(pasta / "estado", std::string(l.estado) + "\n");
      const auto s = fakes::Modprint(documento, env);
      EXPECT_EQ(s.status, l.status) << s.err;
      EXPECT_NE(s.err.find(l.trecho), std::string::npos) << s.err;
      // The virtual printer keeps a connection's bytes once it closes.
      std::this_thread::sleep_for(300ms);
      guardados += l.documentos;
      EXPECT_EQ(Documentos(pasta), guardados) << v.Saida();
    }
  }
}

}  // namespace
}  // namespace quorvelt
