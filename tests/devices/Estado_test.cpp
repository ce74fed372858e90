#include "devices/Estado.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "devices/ConsultaEstado.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using ::testing::HasSubstr;
using C = Condicao;

std::string Nome(Acao a) {
  return a == Acao::Segue ? "segue" : a == Acao::Avisa ? "avisa" : "recusa";
}

// The queue's attributes, as a print server gives them, into what the call does.
TEST(Fila, AtributosDoServidorDecidemAntesDoDocumento) {
  struct Caso {
    AtributosFila a;
    std::vector<C> condicoes;
    Acao acao;
    const char* trecho;  // in the operator's text
  };
  const Caso casos[] = {
      // 0: idle, nothing said
      {{3, {"none"}, true, ""}, {}, Acao::Segue, "está pronta"},
      // 1: printing, and the server on its way to the device
      {{4, {"connecting-to-device"}, true, ""}, {}, Acao::Segue, "está pronta"},
      // 2: cupsdisable
      {{5, {"paused"}, true, "Paused"},
       {C::Parada},
       Acao::Recusa,
       "a fila ImpCheque está parada no servidor de impressão (\"Paused\"): libere-a com "
       "\"sudo /usr/sbin/cupsenable ImpCheque\""},
      // 3: stopped by the server itself after the backend failed: no reason but the state
      {{5, {}, true, "sem papel"},
       {C::Parada},
       Acao::Recusa,
       "\"sudo /usr/sbin/cupsenable ImpCheque\""},
      // 4: cupsreject
      {{3, {"none"}, false, ""},
       {C::NaoAceita},
       Acao::Recusa,
       "não está aceitando documentos: libere-a com \"sudo /usr/sbin/cupsaccept ImpCheque\""},
      // 5-9: reasons that stop printing, whatever their severity suffix
      {{3, {"media-empty-error"}, true, ""}, {C::SemPapel}, Acao::Recusa, "sem papel"},
      {{3, {"media-needed"}, true, ""}, {C::SemPapel}, Acao::Recusa, "coloque papel"},
      {{3, {"offline-report"}, true, ""}, {C::Desligada}, Acao::Recusa, "desligada"},
      {{3, {"door-open-warning"}, true, ""}, {C::TampaAberta}, Acao::Recusa, "tampa aberta"},
      {{3, {"cover-open"}, true, ""}, {C::TampaAberta}, Acao::Recusa, "feche a tampa"},
      // 10: paper out says more than paper low
      {{3, {"media-low-report", "media-empty-error"}, true, ""},
       {C::SemPapel},
       Acao::Recusa,
       "sem papel"},
      // 11-12: told, not refused
      {{3, {"media-low-report"}, true, ""}, {C::PoucoPapel}, Acao::Avisa, "no fim"},
      {{4, {"toner-low-warning", "marker-supply-low-report"}, true, ""},
       {C::Aviso},
       Acao::Avisa,
       "avisa (toner-low-warning, marker-supply-low-report)"},
      // 13: an error of the printer in its own word
      {{3, {"fuser-over-temp-error"}, true, "quente"},
       {C::OutroErro},
       Acao::Recusa,
       "informa um erro (\"quente\", fuser-over-temp-error)"},
      // 14: several at once, each said
      {{5, {"paused", "cover-open"}, false, ""},
       {C::Parada, C::TampaAberta, C::NaoAceita},
       Acao::Recusa,
       "tampa aberta"},
  };
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    SCOPED_TRACE("caso " + std::to_string(i));
    const Leitura l = LeFila(c.a);
    EXPECT_EQ(l.fonte, Fonte::Servidor);
    EXPECT_EQ(l.condicoes, c.condicoes);
    EXPECT_EQ(Nome(DecideAntes(l)), Nome(c.acao));
    const std::string texto = Descreve(l, "ImpCheque");
    EXPECT_THAT(texto, HasSubstr(c.trecho));
    EXPECT_THAT(texto, HasSubstr("segundo o servidor de impressão"));
  }
}

TEST(Fila, TrabalhoRetidoOuComAImpressoraParadaECancelado) {
  struct Caso {
    AtributosTrabalho t;
    Seguimento s;
    const char* trecho;
    std::optional<AtributosFila> fila = std::nullopt;  // the queue's word, when asked
  };
  const Caso casos[] = {
      {{9, {"job-completed-successfully"}, ""}, Seguimento::Saiu, ""},
      {{3, {"none"}, ""}, Seguimento::NaFila, ""},
      {{5, {"job-printing"}, ""}, Seguimento::NaFila, ""},
      {{4, {"job-hold-until-specified"}, ""}, Seguimento::Cancela, "retido na fila ImpCheque"},
      {{3, {"printer-stopped"}, "sem papel"},
       Seguimento::Cancela,
       "a fila ImpCheque parou (\"sem papel\"); o documento foi cancelado"},
      {{6, {"job-stopped"}, ""}, Seguimento::Cancela, "\"sudo /usr/sbin/cupsenable ImpCheque\""},
      {{7, {"job-canceled-by-user"}, ""}, Seguimento::Perdido, "cancelado no servidor"},
      {{8, {"aborted-by-system"}, "filtro"}, Seguimento::Perdido, "abortou o documento"},
      // Put back in a queue stopped while it printed: it still says "job-printing".
      {{3, {"job-printing"}, ""},
       Seguimento::Cancela,
       "a fila ImpCheque parou",
       AtributosFila{5, {}, true, ""}},
      {{3, {"job-printing"}, ""}, Seguimento::NaFila, "", AtributosFila{4, {}, true, ""}},
      // Printing on a queue that stops: its printer finishes the job as the server lets it.
      {{5, {"job-printing"}, ""}, Seguimento::NaFila, "", AtributosFila{5, {}, true, ""}},
  };
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE("caso " + std::to_string(i));
    std::optional<Leitura> daFila;
    if (casos[i].fila) daFila = LeFila(*casos[i].fila);
    const DecisaoTrabalho d = DecideTrabalho(casos[i].t, "ImpCheque", daFila ? &*daFila : nullptr);
    EXPECT_EQ(static_cast<int>(d.seguimento), static_cast<int>(casos[i].s));
    EXPECT_THAT(d.motivo, HasSubstr(casos[i].trecho));
    EXPECT_EQ(d.motivo.empty(), casos[i].s == Seguimento::Saiu || casos[i].s == Seguimento::NaFila);
  }
  EXPECT_EQ(NaFilaAtras("ImpCheque", 1), "o documento está na fila ImpCheque atrás de 1 documento");
  EXPECT_EQ(NaFilaAtras("ImpCheque", 3),
            "o documento está na fila ImpCheque atrás de 3 documentos");
  EXPECT_EQ(NaFilaAtras("ImpCheque", 0), "o documento está na fila ImpCheque, ainda não impresso");
}

// The answers to DLE EOT 1, 2 and 4 by their published bits.
TEST(EscPos, RespostasDeEstadoPelosBitsDaReferencia) {
  struct Caso {
    std::optional<std::uint8_t> n1, n2, n4;
    std::vector<C> condicoes;
    Acao acao;
  };
  const Caso casos[] = {
      {0x12, 0x12, 0x12, {}, Acao::Segue},                 // ready
      {0x16, 0x12, 0x12, {}, Acao::Segue},                 // drawer pin high: no matter
      {0x1A, 0x32, 0x7E, {C::SemPapel}, Acao::Recusa},     // paper out
      {0x1A, 0x16, 0x12, {C::TampaAberta}, Acao::Recusa},  // cover open
      {0x12, 0x12, 0x1E, {C::PoucoPapel}, Acao::Avisa},    // paper near end
      {0x12, 0x12, 0x16, {C::PoucoPapel}, Acao::Avisa},    // one near-end bit
      {0x12, 0x12, 0x72, {C::SemPapel}, Acao::Recusa},     // paper end sensor alone
      {0x1A, 0x12, 0x12, {C::Desligada}, Acao::Recusa},    // off line, no cause known
      {0x1A, 0x52, 0x12, {C::OutroErro}, Acao::Recusa},    // an error
      {0x1A, 0x36, 0x7E, {C::TampaAberta, C::SemPapel}, Acao::Recusa},
      {0x12, 0x12, std::nullopt, {C::Desligada}, Acao::Recusa},  // silent at the third
      {std::nullopt, std::nullopt, std::nullopt, {C::Desligada}, Acao::Recusa},
      {0x00, 0x12, 0x12, {C::OutroErro}, Acao::Recusa},  // fixed bits wrong: no status
      {0x12, 0xFF, 0x12, {C::OutroErro}, Acao::Recusa},
      {0x12, 0x12, 0x92, {C::OutroErro}, Acao::Recusa},
  };
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    SCOPED_TRACE("caso " + std::to_string(i));
    const Leitura l = LeEscPos({c.n1, c.n2, c.n4});
    EXPECT_EQ(l.fonte, Fonte::Aparelho);
    EXPECT_EQ(l.condicoes, c.condicoes);
    EXPECT_EQ(Nome(DecideAntes(l)), Nome(c.acao));
    EXPECT_THAT(Descreve(l, "COM2"), HasSubstr("a impressora em COM2"));
    // Quoted only when it answered every question.
    const bool respondeu = c.n1 && c.n2 && c.n4;
    EXPECT_EQ(Descreve(l, "COM2").find("segundo a própria impressora") != std::string::npos,
              respondeu);
  }
  EXPECT_THAT(Descreve(LeEscPos({0x12, 0x12, 0x1E}), "COM1"),
              HasSubstr("o papel da impressora em COM1 está no fim"));
  AtributosFila poucoPapel;
  poucoPapel.motivos = {"media-low-report"};
  EXPECT_THAT(Descreve(LeFila(poucoPapel), "ImpCheque"),
              HasSubstr("o papel da impressora da fila ImpCheque está no fim"));
  EXPECT_EQ(Descreve(LeEscPos({std::nullopt, std::nullopt, std::nullopt}), "COM1"),
            "a impressora em COM1 não responde (sem resposta à pergunta de estado): confira se "
            "está ligada e o cabo");
  EXPECT_THAT(Descreve(LeEscPos({0x00, 0x12, 0x12}), "COM1"), HasSubstr("0x00"));
}

TEST(Paralela, LinhasDeEstadoDaPorta) {
  struct Caso {
    int linhas;
    std::vector<C> condicoes;
  };
  const int ok = kLinhaSelecionada | kLinhaErro;
  const Caso casos[] = {
      {ok, {}},
      {ok | 0x80 | 0x40, {}},  // busy and acknowledge lines say nothing of the state
      {ok | kLinhaSemPapel, {C::SemPapel}},
      {kLinhaSemPapel | kLinhaSelecionada, {C::SemPapel}},  // paper out pulls the error line
      {kLinhaErro, {C::Desligada}},
      {0, {C::Desligada}},
      {kLinhaSelecionada, {C::OutroErro}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("linhas " + std::to_string(c.linhas));
    EXPECT_EQ(LeLinhasParalela(c.linhas).condicoes, c.condicoes);
  }
}

// A device that answers from a list, one answer per question, and writes the questions down.
struct Roteiro {
  explicit Roteiro(std::deque<std::optional<std::string>> r) : respostas(std::move(r)) {}
  std::deque<std::optional<std::string>> respostas;
  std::vector<std::string> perguntas;
  std::vector<std::size_t> maximos;
  Pergunta Funcao() {
    return [this](std::string_view p, std::size_t m, std::chrono::milliseconds) {
      perguntas.emplace_back(p);
      maximos.push_back(m);
      auto r = respostas.empty() ? std::optional<std::string>("") : respostas.front();
      if (!respostas.empty()) respostas.pop_front();
      return r;
    };
  }
};

TEST(EscPos, PerguntasUmaAUmaAteOSilencio) {
  Roteiro pronto{{"\x12", "\x12", "\x12"}};
  auto l = PerguntaEscPos(pronto.Funcao(), kPrazoPergunta);
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->Pronta());
  EXPECT_EQ(pronto.perguntas, (std::vector<std::string>{"\x10\x04\x01", "\x10\x04\x02",
                                                        std::string("\x10\x04\x04", 3)}));
  EXPECT_EQ(pronto.maximos, (std::vector<std::size_t>{1, 1, 1}));

  // Silent at the first: not asked twice more.
  Roteiro mudo{{""}};
  l = PerguntaEscPos(mudo.Funcao(), kPrazoPergunta);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->condicoes, std::vector<C>{C::Desligada});
  EXPECT_EQ(mudo.perguntas.size(), 1u);

  // A port that cannot read its device.
  Roteiro semLeitura{{std::nullopt}};
  EXPECT_FALSE(PerguntaEscPos(semLeitura.Funcao(), kPrazoPergunta));
  try {
    Roteiro outra{{std::nullopt}};
    ConfereAntes(outra.Funcao(), "COM3");
    FAIL() << "uma porta que não lê respostas deixou o documento seguir";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), erro::kNaoPronta);
    EXPECT_THAT(f.descricao(), HasSubstr("grave \"nenhum\" em Estado/COM3"));
  }
}

TEST(EscPos, AntesRecusaEDepoisDizQuePodeTerSaidoIncompleto) {
  struct Caso {
    const char* n1;
    const char* n2;
    const char* n4;
    int antes;   // Falha number before, 0: goes
    int depois;  // Falha number after, 0: fine
    bool aviso;
  };
  const Caso casos[] = {
      {"\x12", "\x12", "\x12", 0, 0, false},
      {"\x12", "\x12", "\x1e", 0, 0, true},
      {"\x1a", "\x32", "\x7e", erro::kNaoPronta, erro::kIncompleto, false},
      {"\x1a", "\x16", "\x12", erro::kNaoPronta, erro::kIncompleto, false},
      {"", "", "", erro::kNaoPronta, erro::kIncompleto, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(fakes::Visivel(std::string(c.n1) + c.n2 + c.n4));
    for (const bool antes : {true, false}) {
      Roteiro r{{std::string(c.n1), std::string(c.n2), std::string(c.n4)}};
      const int esperado = antes ? c.antes : c.depois;
      try {
        const auto aviso =
            antes ? ConfereAntes(r.Funcao(), "COM1") : ConfereDepois(r.Funcao(), "COM1");
        EXPECT_EQ(esperado, 0);
        EXPECT_EQ(aviso.has_value(), c.aviso);
      } catch (const Falha& f) {
        EXPECT_EQ(f.numero(), esperado);
        EXPECT_THAT(f.descricao(), HasSubstr("COM1"));
        if (!antes) {
          EXPECT_THAT(f.descricao(), HasSubstr("o documento pode ter saído incompleto"));
        }
      }
    }
  }
}

TEST(Configuracao, SecaoEstadoDoArmazem) {
  struct Caso {
    std::optional<std::string> valor;
    bool escpos;
  };
  for (const Caso& c : {Caso{std::nullopt, false}, Caso{"nenhum", false}, Caso{"escpos", true},
                        Caso{" escpos ", true}, Caso{"ESCPOS", true}, Caso{"sim", false}}) {
    fakes::FakeArmazem a;
    if (c.valor) a.valores[{"Estado", "COM2"}] = *c.valor;
    EXPECT_EQ(FalaEscPos(a, "COM2"), c.escpos) << c.valor.value_or("<ausente>");
    EXPECT_FALSE(FalaEscPos(a, "COM1"));
  }
  struct Espera {
    std::optional<std::string> valor;
    int segundos;
  };
  for (const Espera& c :
       {Espera{std::nullopt, 0}, Espera{"0", 0}, Espera{"30", 30}, Espera{"-5", 0},
        Espera{"dez", 0}, Espera{"5s", 0}, Espera{"999999", 3600}, Espera{"99999999999999", 0}}) {
    fakes::FakeArmazem a;
    if (c.valor) a.valores[{"Estado", "EsperaCUPS"}] = *c.valor;
    EXPECT_EQ(EsperaCups(a), c.segundos) << c.valor.value_or("<ausente>");
  }
}

}  // namespace
}  // namespace quorvelt
