// The small rules under the envelope: instants with their zone, the station's topics and the
// names that may go in them, the broker's address, hex and base64.

#include <gtest/gtest.h>

#include "agente/Codigos.h"
#include "agente/Modulo.h"
#include "agente/Tempo.h"
#include "agente/Topicos.h"

namespace {

using namespace quorvelt::agente;

TEST(Instantes, LidosComOFusoEEscritosEmUtc) {
  struct Caso {
    const char* texto;
    const char* utc;  // nullptr: refused
  };
  const Caso casos[] = {
      {"2027-01-04T10:02:00Z", "2027-01-04T10:02:00.000Z"},
      {"2027-01-04T07:02:00-03:00", "2027-01-04T10:02:00.000Z"},
      {"2027-01-04T07:02:00.25-0300", "2027-01-04T10:02:00.250Z"},
      {"2027-01-04 10:02:00.123456+00:00", "2027-01-04T10:02:00.123Z"},
      {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000Z"},
      {"2027-01-04T00:30:00+01:00", "2027-01-03T23:30:00.000Z"},
      {"2027-01-04T10:02:00", nullptr},   // no zone
      {"2027-02-29T10:02:00Z", nullptr},  // no such day
      {"2027-01-04T24:00:00Z", nullptr},
      {"2027-01-04T10:02Z", nullptr},
      {"2027-01-04T10:02:00.Z", nullptr},
      {"2027-01-04T10:02:00Z ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : casos) {
    const auto t = LeInstante(c.texto);
    if (!c.utc) {
      EXPECT_FALSE(t) << c.texto;
    } else {
      ASSERT_TRUE(t) << c.texto;
      EXPECT_EQ(EscreveInstante(*t), c.utc) << c.texto;
    }
  }
}

TEST(Topicos, DaEstacaoSobOPrefixo) {
  const Topicos t = TopicosDe("rede/centro", "balcao01");
  EXPECT_EQ(t.trabalhos, "rede/centro/balcao01/trabalhos");
  EXPECT_EQ(t.resultados, "rede/centro/balcao01/resultados");
  EXPECT_EQ(t.estado, "rede/centro/balcao01/estado");
  EXPECT_EQ(t.perguntas, "rede/centro/balcao01/perguntas");
  EXPECT_EQ(t.respostas, "rede/centro/balcao01/respostas");
}

TEST(Topicos, NomesQueNaoCabemNumNivel) {
  EXPECT_FALSE(EstacaoInvalida("balcao01"));
  EXPECT_FALSE(EstacaoInvalida("Recepção-2"));
  for (const char* ruim : {"", "a/b", "+", "balcao#", "a\nb", "\x7f"}) {
    EXPECT_TRUE(EstacaoInvalida(ruim)) << ruim;
  }
  EXPECT_TRUE(EstacaoInvalida(std::string(65, 'a')));
  EXPECT_FALSE(PrefixoInvalido("quorvelt"));
  EXPECT_FALSE(PrefixoInvalido("rede/centro"));
  for (const char* ruim : {"", "/quorvelt", "quorvelt/", "a//b", "rede/+", "#"}) {
    EXPECT_TRUE(PrefixoInvalido(ruim)) << ruim;
  }
}

TEST(Endereco, EsquemasPortasEErros) {
  struct Caso {
    const char* broker;
    const char* host;  // nullptr: refused
    int porta;
    bool tls, websocket;
  };
  const Caso casos[] = {
      {"mqtt://127.0.0.1:1884", "127.0.0.1", 1884, false, false},
      {"mqtt://corretor.salao", "corretor.salao", 1883, false, false},
      {"mqtts://corretor.salao", "corretor.salao", 8883, true, false},
      {"mqtts://[::1]:8884", "::1", 8884, true, false},
      {"ws://127.0.0.1:9001/", "127.0.0.1", 9001, false, true},
      {"wss://corretor", "corretor", 443, true, true},
      {"tcp://127.0.0.1:1883", nullptr, 0, false, false},
      {"127.0.0.1:1883", nullptr, 0, false, false},
      {"mqtt://:1883", nullptr, 0, false, false},
      {"mqtt://host:0", nullptr, 0, false, false},
      {"mqtt://host:65536", nullptr, 0, false, false},
      {"mqtt://host:18x3", nullptr, 0, false, false},
      {"mqtt://host:", nullptr, 0, false, false},
      {"mqtt://host/caminho", nullptr, 0, false, false},
      {"mqtt://[::1", nullptr, 0, false, false},
      {"mqtt://ho st:1883", nullptr, 0, false, false},
  };
  for (const auto& c : casos) {
    std::string erro;
    const auto e = LeEndereco(c.broker, erro);
    if (!c.host) {
      EXPECT_FALSE(e) << c.broker;
      EXPECT_FALSE(erro.empty()) << c.broker;
      continue;
    }
    ASSERT_TRUE(e) << c.broker << ": " << erro;
    EXPECT_EQ(e->host, c.host) << c.broker;
    EXPECT_EQ(e->porta, c.porta) << c.broker;
    EXPECT_EQ(e->tls, c.tls) << c.broker;
    EXPECT_EQ(e->websocket, c.websocket) << c.broker;
  }
}

TEST(Codigos, HexEBase64) {
  EXPECT_EQ(Hex(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(DeHex("00FF10"), std::string("\x00\xff\x10", 3));
  EXPECT_FALSE(DeHex("0"));
  EXPECT_FALSE(DeHex("0g"));
  // RFC 4648's vectors.
  const std::pair<const char*, const char*> b64[] = {{"", ""},
                                                     {"f", "Zg=="},
                                                     {"fo", "Zm8="},
                                                     {"foo", "Zm9v"},
                                                     {"foob", "Zm9vYg=="},
                                                     {"fooba", "Zm9vYmE="},
                                                     {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, texto] : b64) EXPECT_EQ(Base64(bytes), texto) << bytes;
  EXPECT_EQ(Base64(std::string("\xfb\xff", 2)), "+/8=");
  EXPECT_TRUE(IguaisEmTempoConstante("abc", "abc"));
  EXPECT_FALSE(IguaisEmTempoConstante("abc", "abd"));
  EXPECT_FALSE(IguaisEmTempoConstante("abc", "ab"));
}

}  // namespace
