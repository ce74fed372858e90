// The agent's work over fakes of the broker, the spool and the component: one result per
// message, refused jobs never reach the component, the operator's boxes go out as questions and
// wait for their answers, and what a killed agent left in its spool is taken up again.

#include "agente/Agente.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "tests/agente/Assina.h"

namespace {

using namespace quorvelt::agente;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kChave = "chave-da-estacao-balcao01";

struct Publicada {
  std::string topico, carga;
  bool retida;
};

class CorretorFake : public Corretor {
 public:
  void Publica(const std::string& topico, const std::string& carga, bool retida,
               std::function<void()> entregue) override {
    {
      std::lock_guard g(m);
      publicadas.push_back({topico, carga, retida});
    }
    if (!entregue) return;
    if (retem) {
      std::lock_guard g(m);
      retidos.push_back(std::move(entregue));
    } else {
      entregue();
    }
  }
  std::vector<Publicada> Em(const std::string& topico) {
    std::lock_guard g(m);
    std::vector<Publicada> r;
    for (const auto& p : publicadas) {
      if (p.topico == topico) r.push_back(p);
    }
    return r;
  }
  std::mutex m;
  std::vector<Publicada> publicadas;
  bool retem = false;  // the broker has not acknowledged yet
  std::vector<std::function<void()>> retidos;
};

class FilaFake : public Fila {
 public:
  std::uint64_t Guarda(const std::string& mensagem) override {
    const std::uint64_t n = ++ultimo;
    itens[n] = {n, mensagem, std::nullopt};
    return n;
  }
  void Resultado(std::uint64_t n, const std::string& r) override { itens[n].resultado = r; }
  void Remove(std::uint64_t n) override { itens.erase(n); }
  std::vector<Item> Pendentes() override {
    std::vector<Item> r;
    for (const auto& [n, i] : itens) r.push_back(i);
    return r;
  }
  std::map<std::uint64_t, Item> itens;
  std::uint64_t ultimo = 0;
};

class ImpressorFake : public Impressor {
 public:
  Saida Imprime(const Trabalho& t, quorvelt::OperadorHost& operador) override {
    ids.push_back(t.id);
    if (caixa)
      operador.Mensagem("Coloque o cheque na impressora, e após a impressão, pressione OK", false);
    if (pergunta) respostaSimNao = operador.Pergunta("Imprimir de novo?");
    if (!aviso.empty()) operador.Mensagem(aviso, false);
    return saida;
  }
  std::string Checklist() override { return R"([{"item":"COM1","estado":"ok"}])"; }
  std::vector<std::string> ids;
  bool caixa = false, pergunta = false;
  std::string aviso;
  std::optional<bool> respostaSimNao;
  Saida saida{EstadoResultado::Impresso, "", 0, {}, {}, {}};
};

const Instante kAgora = *LeInstante("2027-01-04T10:00:00Z");

std::string Job(const std::string& id, const std::string& estacao = "balcao01") {
  const json t{{"id", id},
               {"estacao", estacao},
               {"criado", "2027-01-04T09:59:00Z"},
               {"expira", "2027-01-04T10:05:00Z"},
               {"tipo", "carteirinha"},
               {"codigo", "12345"},
               {"nome", "Maria"}};
  return quorvelt::testes::Envelope(t, kChave);
}

struct Bancada {
  CorretorFake corretor;
  FilaFake fila;
  ImpressorFake impressor;
  Configuracao c;
  std::unique_ptr<Agente> agente;
  explicit Bancada(std::chrono::milliseconds prazo = 2000ms) {
    c.regras.estacao = "balcao01";
    c.regras.chave = kChave;
    c.regras.hmac = quorvelt::testes::HmacSha256;
    c.topicos = TopicosDe("quorvelt", "balcao01");
    c.prazo = prazo;
    c.versao = "1.0.0";
    agente = std::make_unique<Agente>(c, corretor, impressor, fila, [] { return kAgora; });
  }
  json Resultado(std::size_t i) {
    const auto r = corretor.Em(c.topicos.resultados);
    return i < r.size() ? json::parse(r[i].carga) : json();
  }
};

TEST(Agente, UmResultadoPorMensagemERecusadoNaoChegaAoComponente) {
  Bancada b;
  b.agente->Chegou(b.c.topicos.trabalhos, Job("a-1"));
  b.agente->Chegou(b.c.topicos.trabalhos, Job("a-2", "balcao02"));
  b.agente->Chegou(b.c.topicos.trabalhos, "{}");
  b.agente->Chegou("quorvelt/balcao01/outro", Job("a-3"));  // not a topic it reads
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.agente->Atende(1s));
  EXPECT_FALSE(b.agente->Atende(10ms));
  EXPECT_EQ(b.impressor.ids, std::vector<std::string>{"a-1"});
  ASSERT_EQ(b.corretor.Em(b.c.topicos.resultados).size(), 3u);
  EXPECT_EQ(b.Resultado(0)["id"], "a-1");
  EXPECT_EQ(b.Resultado(0)["estado"], "impresso");
  EXPECT_EQ(b.Resultado(0)["tipo"], "carteirinha");
  EXPECT_EQ(b.Resultado(0)["estacao"], "balcao01");
  EXPECT_EQ(b.Resultado(1)["id"], "a-2");
  EXPECT_EQ(b.Resultado(1)["estado"], "recusado");
  EXPECT_EQ(b.Resultado(2)["estado"], "recusado");
  // Every result was taken by the broker: nothing stays in the spool.
  EXPECT_TRUE(b.fila.itens.empty());
  EXPECT_EQ(b.agente->Pendentes(), 0u);
}

TEST(Agente, ResultadoFicaNaFilaAteOCorretorAceitar) {
  Bancada b;
  b.corretor.retem = true;
  b.agente->Chegou(b.c.topicos.trabalhos, Job("a-1"));
  ASSERT_TRUE(b.agente->Atende(1s));
  ASSERT_EQ(b.fila.itens.size(), 1u);
  ASSERT_TRUE(b.fila.itens.begin()->second.resultado);
  EXPECT_EQ(json::parse(*b.fila.itens.begin()->second.resultado)["id"], "a-1");
  EXPECT_EQ(b.agente->Pendentes(), 1u);
  for (auto& f : b.corretor.retidos) f();
  EXPECT_TRUE(b.fila.itens.empty());
  EXPECT_EQ(b.agente->Pendentes(), 0u);
}

TEST(Agente, RetomaOQueOAgenteMortoDeixou) {
  Bancada b;
  // A job that arrived and never ran, and one that ran and whose result was not taken.
  b.fila.Guarda(Job("a-1"));
  const auto n = b.fila.Guarda(Job("a-2"));
  b.fila.Resultado(n, R"({"id":"a-2","estado":"impresso"})");
  b.agente->Retoma();
  ASSERT_TRUE(b.agente->Atende(1s));
  EXPECT_EQ(b.impressor.ids, std::vector<std::string>{"a-1"});  // a-2 is not printed again
  const auto r = b.corretor.Em(b.c.topicos.resultados);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].carga, R"({"id":"a-2","estado":"impresso"})");
  EXPECT_EQ(json::parse(r[1].carga)["id"], "a-1");
  EXPECT_TRUE(b.fila.itens.empty());
}

TEST(Agente, CaixaDoOperadorRespondidaPelaPagina) {
  Bancada b;
  b.impressor.caixa = true;
  b.impressor.pergunta = true;
  b.agente->Chegou(b.c.topicos.trabalhos, Job("a-1"));
  std::thread t([&] { b.agente->Atende(1s); });
  // Each question is answered once it is out: a wrong id first, which the agent drops.
  for (std::size_t respondidas = 0; respondidas < 2;) {
    const auto p = b.corretor.Em(b.c.topicos.perguntas);
    if (p.size() == respondidas) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    const json q = json::parse(p[respondidas].carga);
    EXPECT_EQ(q["trabalho"], "a-1");
    EXPECT_EQ(q["tipo"], respondidas == 0 ? "ok" : "sim-nao");
    EXPECT_EQ(q["prazo"], "2027-01-04T10:00:02.000Z");
    b.agente->Chegou(b.c.topicos.respostas,
                     json{{"pergunta", "outra"}, {"resposta", "sim"}}.dump());
    b.agente->Chegou(
        b.c.topicos.respostas,
        json{{"pergunta", q["pergunta"]}, {"resposta", respondidas == 0 ? "ok" : "sim"}}.dump());
    ++respondidas;
  }
  t.join();
  EXPECT_EQ(json::parse(b.corretor.Em(b.c.topicos.perguntas)[0].carga)["texto"],
            "Coloque o cheque na impressora, e após a impressão, pressione OK");
  EXPECT_EQ(b.impressor.respostaSimNao, true);
  EXPECT_EQ(b.Resultado(0)["estado"], "impresso");
}

TEST(Agente, SemRespostaNoPrazoORecusa) {
  Bancada b(50ms);
  b.impressor.caixa = true;
  b.impressor.saida = {EstadoResultado::Falhou, "o método devolveu False", 51, {}, {}, {}};
  b.agente->Chegou(b.c.topicos.trabalhos, Job("a-1"));
  // The box throws, as a job's box would stop the method before any byte goes.
  EXPECT_TRUE(b.agente->Atende(1s));
  const json r = b.Resultado(0);
  EXPECT_EQ(r["estado"], "recusado");
  EXPECT_EQ(r["motivo"],
            "sem resposta do operador a \"Coloque o cheque na impressora, e após a impressão, "
            "pressione OK\"");
  // A late answer finds no question waiting.
  const json q = json::parse(b.corretor.Em(b.c.topicos.perguntas)[0].carga);
  b.agente->Chegou(b.c.topicos.respostas,
                   json{{"pergunta", q["pergunta"]}, {"resposta", "ok"}}.dump());
  EXPECT_EQ(b.corretor.Em(b.c.topicos.resultados).size(), 1u);
}

// A box that only tells (a failure's message, the journal's notice) goes out and is not waited
// for: the job ends at once, whatever the deadline.
TEST(Agente, AvisoNaoEsperaResposta) {
  Bancada b(std::chrono::hours(1));
  b.impressor.aviso = "Documento já impresso em 04/01/2027 às 10:00";
  b.agente->Chegou(b.c.topicos.trabalhos, Job("a-1"));
  ASSERT_TRUE(b.agente->Atende(1s));
  EXPECT_EQ(b.Resultado(0)["estado"], "impresso");
  const auto p = b.corretor.Em(b.c.topicos.perguntas);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(json::parse(p[0].carga)["tipo"], "aviso");
  EXPECT_EQ(json::parse(p[0].carga)["texto"], b.impressor.aviso);
}

TEST(Agente, EstadoRetidoComOChecklist) {
  Bancada b;
  const json on = json::parse(b.agente->EstadoOnline());
  EXPECT_EQ(on["conexao"], "online");
  EXPECT_EQ(on["estacao"], "balcao01");
  EXPECT_EQ(on["itens"][0]["item"], "COM1");
  EXPECT_EQ(json::parse(Agente::EstadoOffline("balcao01")),
            (json{{"estacao", "balcao01"}, {"conexao", "offline"}}));
}

}  // namespace
