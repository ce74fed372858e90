// Faults during a run of jobs to several stations on a broker of the test's own: the broker
// killed (SIGKILL) and started again, then agents killed (SIGKILL) and started again, while the
// salon's server keeps publishing. The server sends again, once the run is quiet, what has no
// result yet (as a real server does). In the end every job has exactly one result (a copy of
// the same result from QoS 1 aside), at most one document, and exactly one when its result
// says it printed; a job in doubt is reported "em-duvida" and never printed twice.
//
// The gate runs 5 stations and 100 jobs over MQTT 3.1.1; QUORVELT_FALHAS_AGENTE="ESTACOES
// TRABALHOS [PROTOCOLO]" sets another run (tests/mqtt/falhas-completo.sh: 20 stations, 1 000
// jobs; PROTOCOLO 311 or 5).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "tests/fakes/Processo.h"
#include "tests/mqtt/Corretor.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelt::testes;

struct Job {
  std::string estacao, id, envelope;
  std::size_t estacaoIndice;
};

TEST(FalhasDoAgente, CorretorEAgentesMortosNoMeioDeUmaRodada) {
  int estacoes = 5, trabalhos = 100;
  std::string protocolo = "311";
  if (const std::string v = Env("QUORVELT_FALHAS_AGENTE"); !v.empty()) {
    std::istringstream in(v);
    in >> estacoes >> trabalhos >> protocolo;
  }
  BrokerProprio broker(estacoes);
  std::vector<std::unique_ptr<Estacao>> ests;
  std::vector<std::unique_ptr<AgenteRodando>> agentes;
  std::vector<std::string> topicos;
  for (int i = 0; i < estacoes; ++i) {
    char nome[24];
    std::snprintf(nome, sizeof nome, "balcao%02d", i + 1);
    ests.push_back(std::make_unique<Estacao>(*broker, nome));
    // A doubt's question goes unanswered quickly: the job stays a doubt, not printed again (left
    // at 20 s, each doubt held its station's later jobs that long, past the server's re-sends).
    ests.back()->Grava(broker->Url(), "[Agente]\nPrazo=1\nProtocolo=" + protocolo + "\n");
    topicos.push_back(ests.back()->Topico("resultados"));
  }
  for (auto& e : ests) agentes.push_back(std::make_unique<AgenteRodando>(*e));
  const std::string conectado =
      std::string("conectado ao corretor (MQTT ") + (protocolo == "5" ? "5)" : "3.1.1)");
  for (auto& a : agentes) ASSERT_TRUE(a->EsperaNoLog(conectado)) << a->Log();

  auto servidor = std::make_unique<Cliente>(*broker, "servidor", topicos);
  std::vector<Job> jobs;
  for (int j = 0; j < trabalhos; ++j) {
    const std::size_t k = static_cast<std::size_t>(j % estacoes);
    const std::string id = NovoId("falha" + std::to_string(j));
    char nome[24];
    std::snprintf(nome, sizeof nome, "T%05d", j);
    jobs.push_back({ests[k]->nome, id,
                    ests[k]->Trabalho({{"id", id},
                                       {"tipo", "carteirinha"},
                                       {"codigo", std::to_string(100000 + j)},
                                       {"nome", nome}}),
                    k});
  }
  auto publica = [&](const Job& t) {
    servidor->Publica(ests[t.estacaoIndice]->Topico("trabalhos"), t.envelope);
  };
  // The results so far, by job id (copies of the same bytes once).
  auto resultados = [&] {
    std::map<std::string, std::set<std::string>> r;
    for (const auto& t : topicos) {
      for (const auto& m : servidor->Em(t)) {
        const json j = json::parse(m.carga, nullptr, false);
        if (j.is_object()) r[j.value("id", "")].insert(m.carga);
      }
    }
    return r;
  };

  std::vector<std::unique_ptr<AgenteRodando>> mortos;  // kept for their logs
  for (int j = 0; j < trabalhos; ++j) {
    publica(jobs[static_cast<std::size_t>(j)]);
    if (j == trabalhos / 3) {
      broker.Mata();
      std::this_thread::sleep_for(300ms);
      broker.Reinicia();
    }
    if (j == 2 * trabalhos / 3) {
      for (std::size_t a = 0; a < agentes.size(); a += 2) agentes[a]->Mata();
      for (std::size_t a = 0; a < agentes.size(); a += 2) {
        mortos.push_back(std::move(agentes[a]));
        agentes[a] = std::make_unique<AgenteRodando>(*ests[a]);
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  // What is still without a result once the run is quiet is sent again: a job the broker lost
  // with its own death, or a result it lost. Up to four times, each followed by a quiet wait for
  // its answers.
  for (int rodada = 0; rodada <= 4; ++rodada) {
    std::size_t antes = 0;
    for (int quieto = 0; quieto < 30; ++quieto) {
      std::this_thread::sleep_for(200ms);
      const std::size_t agora = resultados().size();
      if (agora == static_cast<std::size_t>(trabalhos)) break;
      if (agora != antes) quieto = 0;
      antes = agora;
    }
    if (rodada == 4) break;
    const auto r = resultados();
    std::size_t faltam = 0;
    for (const auto& t : jobs) {
      if (!r.count(t.id)) {
        ++faltam;
        publica(t);
      }
    }
    if (faltam == 0) break;
    std::cout << "reenviados " << faltam << " trabalhos sem resultado (rodada " << rodada + 1
              << ")\n";
  }
  const auto r = resultados();

  // Each station's documents, by the job number its card's name carries.
  std::map<std::string, int> documentos;
  for (const auto& e : ests) {
    for (const auto& f : fs::directory_iterator(e->dir / "imp/Etiquetas")) {
      const std::string texto = quorvelt::fakes::LeArquivo(f.path());
      const auto i = texto.find(",\"T");
      if (i != std::string::npos) ++documentos[texto.substr(i + 2, 6)];
    }
  }
  std::map<std::string, int> porEstado;
  for (int j = 0; j < trabalhos; ++j) {
    const Job& t = jobs[static_cast<std::size_t>(j)];
    char nome[24];
    std::snprintf(nome, sizeof nome, "T%05d", j);
    const auto it = r.find(t.id);
    ASSERT_NE(it, r.end()) << t.id << " sem resultado\n"
                           << (t.estacaoIndice % 2 == 0 ? mortos[t.estacaoIndice / 2]->Log() : "")
                           << agentes[t.estacaoIndice]->Log();
    // Copies of the same bytes count once; "ja-impresso" answers a copy delivered again.
    std::vector<json> primeiros;
    int copias = 0;
    for (const auto& c : it->second) {
      const json um = json::parse(c);
      if (um["estado"] == "ja-impresso") {
        EXPECT_EQ(um["erro"], 30017) << c;
        ++copias;
      } else {
        primeiros.push_back(um);
      }
    }
    ASSERT_LE(primeiros.size(), 1u)
        << t.id << ": " << *it->second.begin() << " | " << *it->second.rbegin();
    const json res = primeiros.empty() ? json::parse(*it->second.begin()) : primeiros[0];
    const std::string estado = res["estado"];
    ++porEstado[estado];
    if (copias > 0 && !primeiros.empty()) ++porEstado["(entregue de novo)"];
    const int docs = documentos[nome];
    EXPECT_LE(docs, 1) << t.id << " impresso " << docs << " vezes";
    if (estado == "impresso" || estado == "ja-impresso") {
      EXPECT_EQ(docs, 1) << t.id << ": " << res.dump();
    } else {
      EXPECT_EQ(estado, "em-duvida") << t.id << ": " << res.dump();
    }
  }
  std::string resumo;
  for (const auto& [k, v] : porEstado) resumo += k + "=" + std::to_string(v) + " ";
  std::cout << estacoes << " estações, " << trabalhos << " trabalhos (MQTT "
            << (protocolo == "5" ? "5" : "3.1.1") << "): " << resumo << "\n";
  servidor.reset();
  for (auto& a : agentes) EXPECT_EQ(a->Para(), 0) << a->Log();
}

}  // namespace
