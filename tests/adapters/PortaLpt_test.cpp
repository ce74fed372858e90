// "LPT1:" on real files, FIFOs and devices.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "adapters/ports/PortaLpt.h"
#include "adapters/system/Fabricas.h"
#include "jobs/Carteirinha.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

class Paralela : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/quorvelt-lpt-XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    dir = modelo;
    porta = NovaPortaParalela(armazem);
  }
  void TearDown() override {
    porta.reset();
    fs::remove_all(dir);
  }
  void Mapeia(const fs::path& p) { armazem.valores[{"Portas", "LPT1"}] = p.string(); }
  static std::string Conteudo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // The failure Open gives, with its description.
  std::string FalhaAoAbrir() {
    try {
      porta->Open("LPT1:");
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kParalela);
      EXPECT_FALSE(porta->IsOpen());
      return f.descricao();
    }
    ADD_FAILURE() << "abriu";
    porta->Close();
    return {};
  }

  fs::path dir;
  fakes::FakeArmazem armazem;
  std::unique_ptr<PortaParalela> porta;
};

TEST_F(Paralela, ArquivoRecebeOsBytesEmCp1252NoFim) {
  const fs::path arq = dir / "lpt1.prn";
  std::ofstream(arq) << "antes\n";
  Mapeia(arq);
  porta->Open("LPT1:");
  EXPECT_TRUE(porta->IsOpen());
  porta->Write("\x02L\r\n");
  porta->Write("João\r\n");
  porta->Close();
  EXPECT_FALSE(porta->IsOpen());
  porta->Close();  // closing again does nothing
  EXPECT_EQ(Conteudo(arq), "antes\n\x02L\r\nJo\xE3o\r\n");
  // The device is read from the store at each opening.
  const fs::path outro = dir / "outro.prn";
  std::ofstream(outro).flush();
  Mapeia(outro);
  porta->Open("LPT1:");
  porta->Write("E\r\n");
  porta->Close();
  EXPECT_EQ(Conteudo(outro), "E\r\n");
}

TEST_F(Paralela, DispositivoQueNaoSeAbre) {
  Mapeia(dir / "nao-existe");
  std::string d = FalhaAoAbrir();
  EXPECT_NE(d.find("não existe"), std::string::npos) << d;
  EXPECT_NE(d.find((dir / "nao-existe").string()), std::string::npos) << d;
  EXPECT_FALSE(fs::exists(dir / "nao-existe"));  // never created

  Mapeia(dir);
  d = FalhaAoAbrir();
  EXPECT_NE(d.find("pasta"), std::string::npos) << d;

  // A FIFO nobody reads fails at once instead of waiting for a printer that is not there.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Mapeia(fifo);
  d = FalhaAoAbrir();
  EXPECT_NE(d.find("não está pronto"), std::string::npos) << d;

  EXPECT_THROW(porta->Open("LPT2:"), Falha);
}

TEST_F(Paralela, EscritaQueFalha) {
  // A device that is full.
  Mapeia("/dev/full");
  porta->Open("LPT1:");
  try {
    porta->Write("E\r\n");
    ADD_FAILURE() << "escreveu";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), erro::kParalela);
    EXPECT_NE(f.descricao().find("espaço"), std::string::npos) << f.descricao();
  }
  porta->Close();

  // A printer that goes away while the card is written: a failure, not the end of the process.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(leitor, 0);
  Mapeia(fifo);
  porta->Open("LPT1:");
  porta->Write("N\r\n");
  char buf[8];
  EXPECT_EQ(::read(leitor, buf, sizeof buf), 3);
  ::close(leitor);
  EXPECT_THROW(porta->Write("E\r\n"), Falha);
  porta->Close();
}

// A printer that stops taking data (out of labels, a reader that stopped) is given up on after
// the span without a byte taken, not after a span in all: a slow printer that keeps taking data
// gets everything. Nothing is ever written twice: the reader finds a prefix of the card.
TEST_F(Paralela, ImpressoraQueParaDeReceberEAbandonadaSemRepetir) {
  struct Caso {
    const char* nome;
    std::size_t porVez;  // bytes the reader takes at each turn (0: it stopped)
    bool inteiro;
  };
  for (const auto& c : std::vector<Caso>{{"lenta", 16 * 1024, true}, {"parada", 0, false}}) {
    SCOPED_TRACE(c.nome);
    const fs::path fifo = dir / (std::string("fifo-") + c.nome);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leitor, 0);
    Mapeia(fifo);
    PortaLpt lpt(armazem, std::chrono::milliseconds(300));
    std::string card;
    for (int i = 0; i < 256 * 1024; ++i) card += static_cast<char>('a' + i % 26);

    std::string lido;
    std::atomic<bool> fim{false};
    std::thread printer([&] {
      char buf[64 * 1024];
      while (!fim) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (c.porVez == 0) continue;
        const ssize_t n = ::read(leitor, buf, c.porVez);
        if (n > 0) lido.append(buf, static_cast<std::size_t>(n));
      }
    });
    lpt.Open("LPT1:");
    std::string falha;
    try {
      lpt.Write(card);
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kParalela);
      falha = f.descricao();
    }
    lpt.Close();
    fim = true;
    printer.join();
    char buf[64 * 1024];
    for (ssize_t n; (n = ::read(leitor, buf, sizeof buf)) > 0;)
      lido.append(buf, static_cast<std::size_t>(n));
    ::close(leitor);
    if (c.inteiro) {
      EXPECT_EQ(falha, "");
      EXPECT_TRUE(lido == card) << lido.size();
    } else {
      EXPECT_NE(falha.find("não recebe dados"), std::string::npos) << falha;
      EXPECT_NE(falha.find(fifo.string()), std::string::npos) << falha;
      EXPECT_GT(lido.size(), 0u);
      EXPECT_LT(lido.size(), card.size());
      EXPECT_TRUE(card.compare(0, lido.size(), lido) == 0);
    }
    EXPECT_FALSE(lpt.IsOpen());
  }
}

// A card that fails on the port leaves it closed, so the next card can open it again.
TEST_F(Paralela, CartaoDepoisDeUmaFalha) {
  fakes::Bancada b;
  Plataforma comReal{b.armazem, b.impressoras, *porta,       b.operador, b.eventos,
                     b.cursor,  b.relogio,     b.localidade, b.dialogo,  b.plataforma.NovaSerial};
  Retrato ppla;
  ppla.carteirinha = TipoCarteirinha::Ppla;
  Mapeia("/dev/full");
  EXPECT_FALSE(ImprimeCarteirinha(comReal, ppla, "12", "ANA"));
  EXPECT_FALSE(porta->IsOpen());
  const fs::path arq = dir / "lpt1.prn";
  std::ofstream(arq).flush();
  Mapeia(arq);
  EXPECT_TRUE(ImprimeCarteirinha(comReal, ppla, "12", " Conceição "));
  EXPECT_EQ(Conteudo(arq),
            "\x02KI7\x01\r\n\x02L\r\nD11\r\n190000300950030Concei\xE7\xE3o\r\n"
            "1D5300000150095"
            "12\r\nE\r\n");
  EXPECT_TRUE(b.operador.textos.empty());
}

}  // namespace
}  // namespace quorvelt
