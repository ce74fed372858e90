// The web example in a real browser: headless Chromium opens examples/web/index.html, connects
// to the private broker over WebSockets, prints a tip slip and a card on the virtual printer,
// and the page's DOM shows "impresso" for each and the card's picture, whose barcode the
// scanner reads back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fakes/ImpressoraVirtual.h"
#include "tests/fakes/Processo.h"
#include "tests/mqtt/Corretor.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelt::testes;

TEST(PaginaNoNavegador, ImprimeCaixinhaECarteirinhaNaImpressoraVirtual) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  const std::string exemplos = QUORVELT_SOURCE_DIR "/examples";
  if (!fs::exists(exemplos + "/node_modules/mqtt/dist/mqtt.min.js")) {
    // Where the npm registry cannot be reached the set-up says so and goes on; the gate (CI)
    // never runs without the page's client.
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true")
      GTEST_FAIL() << "falta o cliente MQTT da página: scripts/npm.sh (npm ci em examples/)";
    GTEST_SKIP() << "falta o cliente MQTT da página (o npm não o trouxe): rode scripts/npm.sh";
  }
  quorvelt::fakes::DirTemp pasta;
  quorvelt::fakes::ImpressoraVirtual impressora(pasta / "virtual");
  ASSERT_NE(impressora.Porta(), 0) << impressora.Saida();
  // The slips to the serial slip printer and the card (PPLA) to LPT1, both the virtual printer.
  Estacao e(*b, "balcao09");
  e.Grava(b->Url(),
          "[Impressora]\nCaixinha=0\n[ImpCart]\nTipo=2\n[Salao]\nSerial=1\n[Portas]\n"
          "COM1=" +
              impressora.Endereco() + "\nLPT1=" + impressora.Endereco() + "\n");
  AgenteRodando agente(e);
  ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();

  const std::string pagina =
      "file://" + exemplos + "/web/index.html?url=ws://127.0.0.1:" + std::to_string(b->portaWs) +
      "&usuario=servidor&senha=" + SemFim(quorvelt::fakes::LeArquivo(b->SenhaDe("servidor"))) +
      "&estacao=balcao09&chave=" + e.chave;
  const auto r = quorvelt::fakes::Roda(
      {"/usr/bin/node", QUORVELT_SOURCE_DIR "/tests/web/navegador.js", pagina, pasta.path()}, {},
      {}, 120);
  ASSERT_EQ(r.status, 0) << r.err << "\n" << agente.Log();
  const json lido = json::parse(r.out);
  EXPECT_NE(lido["estado"].get<std::string>().find("online desde"), std::string::npos) << r.out;
  EXPECT_GT(lido["itens"].get<int>(), 0) << r.out;
  ASSERT_EQ(lido["resultados"].size(), 2u) << r.out;
  for (const auto& res : lido["resultados"]) {
    EXPECT_EQ(res["estado"], "impresso") << r.out;
    EXPECT_EQ(res["previas"], 1) << r.out;
  }
  const auto leitura =
      quorvelt::fakes::Roda({"/usr/bin/zbarimg", "-q", "--raw", pasta / "carteirinha-1.png"});
  EXPECT_EQ(leitura.out, "012345\n") << leitura.err;
  // The virtual printer got both documents.
  int documentos = 0;
  for (int i = 0; i < 100 && documentos < 2; ++i) {
    documentos = 0;
    for (const auto& f : fs::directory_iterator(pasta / "virtual")) {
      if (f.path().extension() == ".bin") ++documentos;
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(documentos, 2);
  EXPECT_EQ(agente.Para(), 0);
}

}  // namespace
