// Several workstations of one salon, each with its own store, printing PPLA cards at the same
// moment on one label printer's raw port (LPT1 mapped to socket://). The printer, on loopback,
// takes one connection at a time at its own pace.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Ouvinte.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::Modprint;

// The PPLA card of the card job, in Windows-1252 (ASCII names here).
std::string Cartao(const std::string& codigo, const std::string& nome) {
  return "\x02KI7\x01\r\n\x02L\r\nD11\r\n190000300950030" + nome + "\r\n1D5300000150095" + codigo +
         "\r\nE\r\n";
}

TEST(EtiquetasNaRede, EstacoesImprimindoJuntasNaMesmaImpressora) {
  fakes::Ouvinte impressora({.bytesPorSegundo = 4000, .bufferRecepcao = 4096});
  ASSERT_NE(impressora.porta(), 0);
  constexpr int kEstacoes = 6, kCartoes = 3;
  std::vector<fakes::DirTemp> lojas(kEstacoes);
  std::vector<std::map<std::string, std::string>> envs;
  for (auto& loja : lojas) {
    envs.push_back({{"QUORVELT_CONFIG", loja / "q.ini"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    for (const auto& [secao, chave, valor] :
         {std::tuple{"Salao", "FlaCaixinha", std::string("N")},
          std::tuple{"ImpCart", "Tipo", std::string("2")},
          std::tuple{"Portas", "LPT1", impressora.Endereco()}}) {
      ASSERT_EQ(Modprint({"config", secao, chave, valor}, envs.back()).status, 0);
    }
  }
  std::vector<std::string> esperados;
  std::vector<std::thread> estacoes;
  std::vector<int> falhas(kEstacoes, 0);
  for (int e = 0; e < kEstacoes; ++e) {
    for (int c = 0; c < kCartoes; ++c) {
      esperados.push_back(Cartao(std::to_string(100 * e + c), "ESTACAO " + std::to_string(e)));
    }
    estacoes.emplace_back([&, e] {
      for (int c = 0; c < kCartoes; ++c) {
        const auto s = Modprint(
            {"carteirinha", std::to_string(100 * e + c), "ESTACAO " + std::to_string(e)}, envs[e]);
        if (s.status != 0) ++falhas[e];
      }
    });
  }
  for (auto& t : estacoes) t.join();
  EXPECT_EQ(falhas, std::vector<int>(kEstacoes, 0));

  // Every card is one whole connection of its own: none lost, none cut, none mixed.
  auto docs = impressora.Documentos(esperados.size());
  std::sort(docs.begin(), docs.end());
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(docs, esperados);
  EXPECT_EQ(impressora.conexoes(), kEstacoes * kCartoes);
}

}  // namespace
}  // namespace quorvelt
