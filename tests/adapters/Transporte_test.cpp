#include "adapters/ports/Transporte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "adapters/system/Motivos.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;

// The wait until everything has left: it goes on while something leaves, however slowly, and
// gives up only on a device that takes nothing at all for the whole span.
TEST(Esvazia, EsperaEnquantoHaProgressoEDesisteSemEle) {
  struct Caso {
    const char* nome;
    std::vector<std::size_t> pendentes;  // what each step leaves pending; the last one repeats
    bool esvaziou;
  };
  const Caso casos[] = {
      {"já vazio", {0}, true},
      {"aos poucos", {5, 4, 3, 2, 1, 0}, true},
      {"parado desde o começo", {3}, false},
      {"para no meio", {9, 7, 7}, false},
      // Something queued anew counts as no progress until it leaves.
      {"cresce e esvazia", {2, 4, 3, 1, 0}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::size_t passos = 0, esperas = 0;
    const auto passo = [&] {
      const std::size_t i = std::min(passos++, c.pendentes.size() - 1);
      return c.pendentes[i];
    };
    const auto espera = [&](std::chrono::milliseconds resta) {
      EXPECT_GT(resta.count(), 0);
      EXPECT_LE(resta, 30ms);
      ++esperas;
      std::this_thread::sleep_for(1ms);
    };
    EXPECT_EQ(Esvazia(passo, espera, 30ms), c.esvaziou);
    // Every wait is followed by a step, and a port with nothing pending never waits.
    EXPECT_EQ(passos, esperas + 1);
    if (c.pendentes.front() == 0) {
      EXPECT_EQ(esperas, 0u);
    }
  }
}

// One table of errno values, said as each port says them.
TEST(Motivos, CadaPortaComSuasPalavras) {
  using motivos::Fase;
  using motivos::Porta;
  struct Caso {
    int erro;
    Porta porta;
    Fase fase;
    const char* texto;
  };
  const Caso casos[] = {
      {ENOENT, Porta::Serial, Fase::Abrindo, "o dispositivo não existe"},
      {ENOENT, Porta::Paralela, Fase::Abrindo, "o dispositivo não existe"},
      {ENOTDIR, Porta::Paralela, Fase::Abrindo, "o caminho do dispositivo é inválido"},
      {ENXIO, Porta::Serial, Fase::Abrindo, "o dispositivo está ausente ou foi desconectado"},
      {ENXIO, Porta::Paralela, Fase::Abrindo,
       "o dispositivo não está pronto (ninguém recebe os dados)"},
      {EIO, Porta::Serial, Fase::Configurando, "o dispositivo não responde"},
      {EIO, Porta::Serial, Fase::Escrevendo,
       "o dispositivo foi desconectado ou o outro lado fechou a linha"},
      {EPIPE, Porta::Paralela, Fase::Escrevendo, "o dispositivo deixou de receber os dados"},
      {EACCES, Porta::Serial, Fase::Abrindo, "sem permissão de acesso"},
      {EROFS, Porta::Paralela, Fase::Abrindo, "sem permissão para escrever no dispositivo"},
      {EROFS, Porta::Serial, Fase::Abrindo, "erro do sistema 30"},
      {EBUSY, Porta::Serial, Fase::Abrindo, "em uso por outro programa"},
      {EAGAIN, Porta::Paralela, Fase::Escrevendo, "o dispositivo não aceita dados agora"},
      {ENOTTY, Porta::Serial, Fase::Configurando, "o dispositivo não é uma porta serial"},
      {ENOTTY, Porta::Paralela, Fase::Abrindo, "erro do sistema 25"},
      {ECONNRESET, Porta::Serial, Fase::Escrevendo, "a conexão caiu"},
      {ECONNRESET, Porta::Paralela, Fase::Escrevendo, "a conexão caiu"},
      // Beyond the six network errors a serial port names, it gives the number.
      {EHOSTDOWN, Porta::Serial, Fase::Escrevendo, "erro do sistema 112"},
      {EHOSTDOWN, Porta::Paralela, Fase::Escrevendo, "o endereço não pode ser alcançado"},
      {0, Porta::Paralela, Fase::Escrevendo, "o outro lado fechou a conexão"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(motivos::DoSistema(c.erro, c.porta, c.fase), c.texto) << c.erro;
  }
}

}  // namespace
}  // namespace quorvelt
