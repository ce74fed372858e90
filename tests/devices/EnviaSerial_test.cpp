#include "devices/EnviaSerial.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A clock that moves by a fixed step at every reading, so time limits are tested without
// waiting.
struct RelogioFalso {
  Clock::time_point t{};
  milliseconds passo;
  Clock::time_point operator()() { return t += passo; }
};

struct Caso {
  const char* nome;
  std::string texto;
  int tamanhoBuffer;
  std::vector<std::string> pecas;
};

TEST(EnviaSerial, PecasDoTamanhoDoBuffer) {
  const std::string x512(512, 'x');
  const std::vector<Caso> casos{
      {"vazio", "", 512, {}},
      {"exatamente n", x512, 512, {x512}},
      {"n mais 1", x512 + "y", 512, {x512, "y"}},
      {"nunca parte um caractere", "ããããã", 2, {"ãã", "ãã", "ã"}},
      {"acentos contam como um", "Salão€", 3, {"Sal", "ão€"}},
      {"buffer 0 vale 1", "abc", 0, {"a", "b", "c"}},
      {"buffer negativo vale 1", "ab", -7, {"a", "b"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::Bancada b;
    b.serial.tamanhoBuffer = c.tamanhoBuffer;
    b.serial.aberta = true;
    EXPECT_TRUE(EnviaSerial(b.serial, c.texto, b.operador, b.eventos));
    EXPECT_EQ(b.serial.saidas, c.pecas);
    EXPECT_TRUE(b.operador.textos.empty());
    if (c.texto.empty()) {
      EXPECT_EQ(b.diario, std::vector<std::string>{"serial OutBufferSize"});
    }
  }
}

// After every piece: one event-loop turn, then a poll, repeated until the buffer reads 0,
// resting on the port between polls; the last piece is waited for too.
TEST(EnviaSerial, EsperaODrenoComUmaVoltaAntesDeCadaConsulta) {
  fakes::Bancada b;
  b.serial.aberta = true;
  b.serial.drenoPorConsulta = 300;
  const std::string x512(512, 'x');
  ASSERT_TRUE(EnviaSerial(b.serial, x512 + "y", b.operador, b.eventos));
  const std::vector<std::string> esperado{
      "serial OutBufferSize",
      "serial Output " + x512,
      "DoEvents",
      "serial OutBufferCount 212",
      "DoEvents",
      "serial OutBufferCount 0",
      "serial Output y",
      "DoEvents",
      "serial OutBufferCount 0",
  };
  EXPECT_EQ(b.diario, esperado);
  EXPECT_EQ(b.serial.aguardas, 1);
  // 212 bytes at 960 B/s need 221 ms: the rest stops at the most that keeps windows lively.
  EXPECT_EQ(b.serial.descansos, std::vector<milliseconds>{kDescansoMaximo});
}

// The rest is the time the line needs for what is queued, so the sender wakes about when the
// buffer has drained, never sooner than 1 ms and never later than the most.
TEST(EnviaSerial, DescansoSegueOQueFaltaSairEAVelocidade) {
  struct Linha {
    int pendentes;
    double bps;
    milliseconds esperado;
  };
  for (const auto& l : std::vector<Linha>{
           {20, 960.0, milliseconds(21)},     // 20.8 ms, rounded up: waking early is a wasted poll
           {48, 960.0, milliseconds(50)},     // exactly the most
           {512, 960.0, kDescansoMaximo},     // a whole piece at 9600 baud
           {512, 11520.0, milliseconds(45)},  // and at 115200
           {1, 11520.0, milliseconds(1)},     // never below 1 ms
           {0, 960.0, milliseconds(1)},
           {-5, 960.0, milliseconds(1)},
           {100, 0.0, kDescansoMaximo},  // speed unknown
           {100, -1.0, kDescansoMaximo},
       }) {
    SCOPED_TRACE(std::to_string(l.pendentes) + " a " + std::to_string(l.bps));
    EXPECT_EQ(Descanso(l.pendentes, l.bps), l.esperado);
  }
}

// A slow line of a known speed: each rest follows what is still queued.
TEST(EnviaSerial, DescansosDeUmaPecaQueDrenaDevagar) {
  fakes::Bancada b;
  b.serial.aberta = true;
  b.serial.bytesPorSegundo = 1000.0;
  b.serial.drenoPorConsulta = 40;
  ASSERT_TRUE(EnviaSerial(b.serial, std::string(100, 'k'), b.operador, b.eventos));
  EXPECT_EQ(b.serial.descansos, (std::vector<milliseconds>{milliseconds(50), milliseconds(20)}));
}

TEST(EnviaSerial, EntregaRecusadaAvisaComExclamacaoENaoMandaOResto) {
  fakes::Bancada b;
  b.serial.aberta = true;
  b.serial.tamanhoBuffer = 2;
  b.serial.falharEm = "serial Output";
  b.serial.falharNaVez = 2;
  b.serial.numeroFalha = erro::kFalhaEscrita;
  EXPECT_FALSE(EnviaSerial(b.serial, "abcdef", b.operador, b.eventos));
  EXPECT_EQ(b.serial.saidas, std::vector<std::string>{"ab"});
  EXPECT_EQ(b.operador.chamadas,
            std::vector<std::string>{"Exclamacao falha simulada em serial Output cd"});
}

TEST(EnviaSerial, FalhaAoLerOBufferPassaAoChamador) {
  for (const char* onde : {"serial OutBufferSize", "serial OutBufferCount"}) {
    SCOPED_TRACE(onde);
    fakes::Bancada b;
    b.serial.aberta = true;
    b.serial.falharEm = onde;
    EXPECT_THROW(EnviaSerial(b.serial, "abc", b.operador, b.eventos), Falha);
    EXPECT_TRUE(b.operador.textos.empty());
  }
}

TEST(EnviaSerial, LinhaParadaEsgotaOTempoEAvisa) {
  fakes::Bancada b;
  b.serial.aberta = true;
  b.serial.tamanhoBuffer = 4;
  b.serial.drenoPorConsulta = 0;
  RelogioFalso relogio{{}, milliseconds(100)};
  LimiteEspera limite{.minimo = milliseconds(1000), .relogio = std::ref(relogio)};
  EXPECT_FALSE(EnviaSerial(b.serial, "abcdefgh", b.operador, b.eventos, limite));
  EXPECT_EQ(b.serial.saidas, std::vector<std::string>{"abcd"});
  EXPECT_EQ(b.operador.chamadas,
            std::vector<std::string>{"Exclamacao " + erro::Mensagem(erro::kTempoEsgotado)});
  // It gave up only after the whole span had gone by without progress.
  EXPECT_GE(relogio.t - Clock::time_point{}, milliseconds(1000));
}

// A send that fails lets the port go before the operator is told: what is queued is dropped
// (so the closing does not wait on a stopped line again), the port is closed, and only then
// the box comes, with the port free for a second try from it.
TEST(EnviaSerial, FalhaSoltaAPortaAntesDaCaixa) {
  struct Desistencia {
    const char* nome;
    const char* falha;  // the port's call that fails ("" for a line that stops)
    std::string aviso;
  };
  for (const Desistencia& c :
       {Desistencia{"entrega recusada", "serial Output", "falha simulada em serial Output"},
        Desistencia{"linha parada", "", erro::Mensagem(erro::kTempoEsgotado)}}) {
    SCOPED_TRACE(c.nome);
    fakes::Bancada b;
    b.serial.aberta = true;
    b.serial.tamanhoBuffer = 4;
    b.serial.drenoPorConsulta = 0;
    b.serial.falharEm = c.falha;
    b.serial.numeroFalha = erro::kFalhaEscrita;
    bool abertaNaCaixa = true;
    b.operador.aoMostrar = [&](const std::string&) { abertaNaCaixa = b.serial.aberta; };
    RelogioFalso relogio{{}, milliseconds(100)};
    LimiteEspera limite{.minimo = milliseconds(1000), .relogio = std::ref(relogio)};
    EXPECT_FALSE(EnviaSerial(b.serial, "abcdefgh", b.operador, b.eventos, limite));
    EXPECT_FALSE(abertaNaCaixa);
    ASSERT_GE(b.diario.size(), 3u);
    const std::vector<std::string> fim(b.diario.end() - 3, b.diario.end());
    EXPECT_EQ(fim, (std::vector<std::string>{
                       "serial DescartaSaida", "serial PortOpen false",
                       "Exclamacao " + c.aviso + (*c.falha ? std::string(" abcd") : "")}));
    EXPECT_EQ(erro::Ultimo().numero, *c.falha ? erro::kFalhaEscrita : erro::kTempoEsgotado);
  }
}

// A printer that takes one byte now and then, each time well inside the limit, is never cut
// off however long the whole text takes.
TEST(EnviaSerial, LinhaLentaMasAndandoNuncaECortada) {
  fakes::Bancada b;
  b.serial.aberta = true;
  b.serial.tamanhoBuffer = 50;
  b.serial.drenoPorConsulta = 1;
  RelogioFalso relogio{{}, milliseconds(300)};
  LimiteEspera limite{.minimo = milliseconds(1000), .relogio = std::ref(relogio)};
  EXPECT_TRUE(EnviaSerial(b.serial, std::string(100, 'z'), b.operador, b.eventos, limite));
  EXPECT_EQ(b.serial.recebido, std::string(100, 'z'));
  EXPECT_TRUE(b.operador.textos.empty());
  EXPECT_GT(relogio.t - Clock::time_point{}, milliseconds(10 * 1000));
  EXPECT_EQ(b.eventos.voltas, 100);
}

TEST(EnviaSerial, EsperaSemProgressoSegueAVelocidade) {
  struct Linha {
    double bps;
    milliseconds esperado;
  };
  const LimiteEspera padrao;
  for (const auto& l : std::vector<Linha>{
           {960.0, milliseconds(10000)},  // 9600 8N1: the floor
           {11.0, milliseconds(46545)},   // 110 baud: 512 byte-times
           {0.0, milliseconds(10000)},    // speed unknown
           {-1.0, milliseconds(10000)},
       }) {
    SCOPED_TRACE(l.bps);
    EXPECT_EQ(EsperaSemProgresso(l.bps, padrao), l.esperado);
  }
}

}  // namespace
}  // namespace quorvelt
