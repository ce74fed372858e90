#include "devices/Rfc2217.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace quorvelt {
namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (const int b : v) s += static_cast<char>(b);
  return s;
}

TEST(Rfc2217, DadosEscapadosEConfiguracaoDaLinha) {
  EXPECT_EQ(rfc2217::Escapa(Bytes({'a', 0xFF, 'b', 0xFF, 0xFF, 0})),
            Bytes({'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(rfc2217::Escapa(""), "");

  struct Caso {
    const char* settings;
    std::string bytes;
  };
  // IAC SB COM-PORT-OPTION command value IAC SE, for speed, data size, parity, stop size and
  // flow control (none).
  const auto sb = [](int comando, std::initializer_list<int> valor) {
    std::string s = Bytes({0xFF, 0xFA, 44, comando});
    for (const int b : valor) s += static_cast<char>(b);
    return s + Bytes({0xFF, 0xF0});
  };
  const std::vector<Caso> casos{
      {"9600,n,8,2", sb(1, {0, 0, 0x25, 0x80}) + sb(2, {8}) + sb(3, {1}) + sb(4, {2}) + sb(5, {1})},
      {"115200,e,7,1", sb(1, {0, 1, 0xC2, 0}) + sb(2, {7}) + sb(3, {3}) + sb(4, {1}) + sb(5, {1})},
      {"110,o,5,1.5", sb(1, {0, 0, 0, 110}) + sb(2, {5}) + sb(3, {2}) + sb(4, {3}) + sb(5, {1})},
      {"1200,m,8,1", sb(1, {0, 0, 4, 0xB0}) + sb(2, {8}) + sb(3, {4}) + sb(4, {1}) + sb(5, {1})},
      {"2400,s,6,2", sb(1, {0, 0, 9, 0x60}) + sb(2, {6}) + sb(3, {5}) + sb(4, {2}) + sb(5, {1})},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(rfc2217::Configuracao(LeSettings(c.settings)), c.bytes);
  }
}

// The server's side of the negotiation: what is answered, and what the session learns. Each
// case starts from a fresh session that has sent its opening (WILL BINARY, WILL COM-PORT,
// DO BINARY).
TEST(Rfc2217, NegociacaoDoServidor) {
  struct Caso {
    const char* nome;
    std::string recebido;
    std::string resposta;
    bool aceitou, recusou;
  };
  const std::vector<Caso> casos{
      // 0: the server agrees to what was offered: nothing to answer
      {"aceita", Bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}), "", true, false},
      // 1: it refuses the line settings
      {"recusa", Bytes({255, 254, 44}), "", false, true},
      // 2: options we do not do are refused, once each
      {"eco e linemode", Bytes({255, 251, 1, 255, 253, 34}), Bytes({255, 254, 1, 255, 252, 34}),
       false, false},
      // 3: suppress-go-ahead offered by the server is taken
      {"sga", Bytes({255, 251, 3}), Bytes({255, 253, 3}), false, false},
      // 4: the same offer twice is answered once
      {"sga duas vezes", Bytes({255, 251, 3, 255, 251, 3}), Bytes({255, 253, 3}), false, false},
      // 5: asked for an option we offer but had not offered, we agree
      {"sga pedido", Bytes({255, 253, 3}), Bytes({255, 251, 3}), false, false},
      // 6: data from the device, an escaped 0xFF and a NOP among it are dropped
      {"dados", Bytes({'o', 'k', 255, 255, 255, 241, 13, 10}), "", false, false},
      // 7: agreed, then withdrawn: the line can no longer be set
      {"aceita e retira", Bytes({255, 253, 44, 255, 254, 44}), Bytes({255, 252, 44}), false, true},
      // 8: a server that stops sending binary is told we agree
      {"binario retirado", Bytes({255, 251, 0, 255, 252, 0}), Bytes({255, 254, 0}), false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const bool aos_poucos : {false, true}) {
      rfc2217::Sessao s;
      EXPECT_EQ(s.Abertura(), Bytes({255, 251, 0, 255, 251, 44, 255, 253, 0}));
      std::string resposta;
      if (aos_poucos) {
        for (const char b : c.recebido) s.Recebe(std::string(1, b), resposta);
      } else {
        s.Recebe(c.recebido, resposta);
      }
      EXPECT_EQ(resposta, c.resposta) << aos_poucos;
      EXPECT_EQ(s.Aceitou(), c.aceitou);
      EXPECT_EQ(s.Recusou(), c.recusou);
    }
  }
}

TEST(Rfc2217, RespostasDoServidorEPausaDoFluxo) {
  rfc2217::Sessao s;
  (void)s.Abertura();
  std::string resposta;
  // The answers to SET-BAUDRATE (101, with an escaped 0xFF in the value), SET-DATASIZE,
  // SET-PARITY, SET-STOPSIZE, SET-CONTROL; a line-state notice between them is ignored.
  s.Recebe(Bytes({255, 250, 44,  101, 0,  0,   255,  255, 0,   255, 240, 255, 250, 44, 102, 7,
                  255, 240, 255, 250, 44, 106, 0x60, 255, 240, 255, 250, 44,  103, 3,  255, 240,
                  255, 250, 44,  104, 2,  255, 240,  255, 250, 44,  105, 1,   255, 240}),
           resposta);
  EXPECT_EQ(resposta, "");
  const rfc2217::Aplicado& a = s.aplicado();
  EXPECT_EQ(a.velocidade, 0xFF00u);
  EXPECT_EQ(a.dados, 7);
  EXPECT_EQ(a.paridade, 3);
  EXPECT_EQ(a.paradas, 2);
  EXPECT_EQ(a.controle, 1);
  EXPECT_FALSE(s.Suspenso());
  s.Recebe(Bytes({255, 250, 44, 108, 255, 240}), resposta);
  EXPECT_TRUE(s.Suspenso());
  s.Recebe(Bytes({255, 250, 44, 109, 255}), resposta);
  EXPECT_TRUE(s.Suspenso());  // not before the end of the command
  s.Recebe(Bytes({240}), resposta);
  EXPECT_FALSE(s.Suspenso());
  s.EsqueceRespostas();
  EXPECT_FALSE(s.aplicado().velocidade.has_value());
}

// The server's bytes split apart for a trace: its commands whole (a doubled 0xFF inside one
// kept as sent), the device's bytes with a data 0xFF made one; pieces cut anywhere, even
// between the halves of an escape, come apart the same.
TEST(Rfc2217, ComandosDoServidorSeparadosDosDados) {
  const std::string servidor = Bytes({'a', 255, 255, 'b', 255, 253, 44,  'c', 255, 250, 44,
                                      101, 0,   0,   255, 255, 0,   255, 240, 255, 241, 'd'});
  const std::string comandos =
      Bytes({255, 253, 44, 255, 250, 44, 101, 0, 0, 255, 255, 0, 255, 240, 255, 241});
  for (std::size_t corte = 0; corte <= servidor.size(); ++corte) {
    rfc2217::Sessao s;
    (void)s.Abertura();
    std::string resposta, dados, vistos;
    s.Recebe(std::string_view(servidor).substr(0, corte), resposta, &dados, &vistos);
    s.Recebe(std::string_view(servidor).substr(corte), resposta, &dados, &vistos);
    EXPECT_EQ(dados, Bytes({'a', 255, 'b', 'c', 'd'})) << "corte " << corte;
    EXPECT_EQ(vistos, comandos) << "corte " << corte;
  }
}

// The line asked for, from the request to the server's last word: the commands go out once
// the server takes the option, and its answers decide. Each case asks for 9600,n,8,1 on a fresh
// session, then feeds the server's bytes.
TEST(Rfc2217, LinhaPedidaAteAUltimaPalavraDoServidor) {
  const std::string aceita = Bytes({255, 253, 44});
  const auto resposta = [](int codigo, std::initializer_list<int> valor) {
    std::string s = Bytes({255, 250, 44, codigo});
    for (const int b : valor) s += static_cast<char>(b);
    return s + Bytes({255, 240});
  };
  const std::string comoPedida = resposta(101, {0, 0, 0x25, 0x80}) + resposta(102, {8}) +
                                 resposta(103, {1}) + resposta(104, {1});
  using Linha = rfc2217::Sessao::Linha;
  struct Caso {
    const char* nome;
    std::string antes;   // what the server sent before the request
    std::string depois;  // and after it
    Linha linha;
    const char* motivo;
  };
  const std::vector<Caso> casos{
      // 0: nothing heard yet
      {"calado", "", "", Linha::Esperando,
       "o servidor não aceita a configuração da linha pela rede (RFC 2217)"},
      // 1: the option taken, no answer yet
      {"aceita", aceita, "", Linha::Configurando,
       "o servidor não confirmou a configuração da linha"},
      // 2: answers as asked, after the option was taken before the request
      {"confirma", aceita, comoPedida, Linha::Pronta, ""},
      // 3: the option taken after the request: answers in the same read came before the
      // commands went out, so they are not answers to them
      {"aceita depois", "", aceita + comoPedida, Linha::Configurando,
       "o servidor não confirmou a configuração da linha"},
      // 4: three answers of four are not a confirmation
      {"incompleta", aceita,
       resposta(101, {0, 0, 0x25, 0x80}) + resposta(102, {8}) + resposta(103, {1}),
       Linha::Configurando, "o servidor não confirmou a configuração da linha"},
      // 5: answers that came before the commands went out are not answers to them
      {"respostas velhas", comoPedida + aceita, "", Linha::Configurando,
       "o servidor não confirmou a configuração da linha"},
      // 6: another line applied
      {"outra linha", aceita,
       resposta(101, {0, 0, 0x4B, 0}) + resposta(102, {7}) + resposta(103, {3}) +
           resposta(104, {2}),
       Linha::Divergente, "o servidor aplicou 19200,e,7,2 em vez de 9600,n,8,1"},
      // 7: codes out of range read as such
      {"codigos estranhos", aceita,
       resposta(101, {0, 0, 0x25, 0x80}) + resposta(102, {8}) + resposta(103, {9}) +
           resposta(104, {1}),
       Linha::Divergente, "o servidor aplicou 9600,?,8,1 em vez de 9600,n,8,1"},
      // 8: the option refused
      {"recusa", "", Bytes({255, 254, 44}), Linha::Recusada,
       "o servidor não aceita a configuração da linha pela rede (RFC 2217)"},
  };
  const std::string comandos = rfc2217::Configuracao(LeSettings("9600,n,8,1"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    rfc2217::Sessao s;
    (void)s.Abertura();
    std::string saida;
    s.Recebe(c.antes, saida);
    const bool jaAceita = s.Aceitou();
    s.PedeLinha(LeSettings("9600,n,8,1"), saida);
    // The commands go out exactly once, as soon as the option is taken.
    EXPECT_EQ(saida, jaAceita ? comandos : "");
    s.Recebe(c.depois, saida);
    EXPECT_EQ(saida.find(comandos) != std::string::npos, s.Aceitou() || jaAceita);
    EXPECT_EQ(saida.find(comandos), saida.rfind(comandos));
    EXPECT_EQ(s.linha(), c.linha);
    EXPECT_EQ(s.Decidida(), c.linha == Linha::Pronta || c.linha == Linha::Divergente ||
                                c.linha == Linha::Recusada);
    EXPECT_EQ(s.Motivo(), c.motivo);
  }
}

// A line asked for again while the port is open: the server's earlier answers do not count.
TEST(Rfc2217, LinhaPedidaDeNovoEsperaNovasRespostas) {
  const auto resposta = [](int codigo, std::initializer_list<int> valor) {
    std::string s = Bytes({255, 250, 44, codigo});
    for (const int b : valor) s += static_cast<char>(b);
    return s + Bytes({255, 240});
  };
  rfc2217::Sessao s;
  (void)s.Abertura();
  std::string saida;
  s.Recebe(Bytes({255, 253, 44}), saida);
  s.PedeLinha(LeSettings("9600,n,8,1"), saida);
  s.Recebe(resposta(101, {0, 0, 0x25, 0x80}) + resposta(102, {8}) + resposta(103, {1}) +
               resposta(104, {1}),
           saida);
  ASSERT_EQ(s.linha(), rfc2217::Sessao::Linha::Pronta);
  saida.clear();
  s.PedeLinha(LeSettings("1200,e,7,1"), saida);
  EXPECT_EQ(saida, rfc2217::Configuracao(LeSettings("1200,e,7,1")));
  EXPECT_EQ(s.linha(), rfc2217::Sessao::Linha::Configurando);
  s.Recebe(
      resposta(101, {0, 0, 4, 0xB0}) + resposta(102, {7}) + resposta(103, {3}) + resposta(104, {1}),
      saida);
  EXPECT_EQ(s.linha(), rfc2217::Sessao::Linha::Pronta);
}

}  // namespace
}  // namespace quorvelt
