// `modprint agente` against the private broker: a job of each type printed on the stand-in
// devices with its result matching what came out, the refusals printing nothing, the check's
// box answered from here, the retained status and the last will, TLS with the broker's
// certificate checked, the secrets' files, and --uma-vez.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "agente/Codigos.h"
#include "tests/fakes/ImpressoraVirtual.h"
#include "tests/mqtt/Corretor.h"
#include "twin/preview/Previa.h"
#include "twin/virtual/LeitorPty.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelt::testes;
using quorvelt::LeitorPty;
using quorvelt::OpcoesLeitorPty;
using quorvelt::agente::Base64;
using quorvelt::fakes::LeArquivo;

// The twin's pictures of what a device received, as the agent draws them.
std::vector<std::string> PreviasDe(const std::string& bytes) {
  namespace previa = quorvelt::previa;
  std::vector<std::string> r;
  for (const auto& p : previa::Le(bytes, previa::Reconhece(bytes)).paginas) {
    r.push_back(previa::Png(p.desenho, p.pontosPorPolegada));
  }
  return r;
}

// Every file the station's folder printers hold, by printer.
std::map<std::string, std::vector<std::string>> Impressos(const Estacao& e) {
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& p : fs::directory_iterator(e.dir / "imp")) {
    if (!p.is_directory()) continue;
    for (const auto& f : fs::directory_iterator(p.path())) {
      const std::string nome = f.path().filename();
      if (nome != "raw") r[p.path().filename()].push_back(nome);
    }
  }
  for (auto& [k, v] : r) std::sort(v.begin(), v.end());
  return r;
}

// The result's pictures, as PNG bytes.
std::vector<std::string> Previas(const json& r) {
  std::vector<std::string> v;
  if (!r.contains("previa")) return v;
  for (const auto& p : r["previa"]) v.push_back(p.get<std::string>());
  return v;
}
std::vector<std::string> EmBase64(const std::vector<std::string>& pngs) {
  std::vector<std::string> v;
  for (const auto& p : pngs) v.push_back(Base64(p));
  return v;
}

// What zbarimg reads in a PNG.
std::string Codigos(const std::string& png, const std::string& pasta) {
  const std::string arquivo = pasta + "/leitura.png";
  quorvelt::fakes::GravaArquivo(arquivo, png);
  return quorvelt::fakes::Roda({"/usr/bin/zbarimg", "-q", "--raw", arquivo}).out;
}

TEST(AgenteNoCorretor, UmTrabalhoDeCadaTipoNosAparelhosDeTeste) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  LeitorPty com1{OpcoesLeitorPty().Cru()};
  Estacao e(*b, "balcao01", "[Portas]\nCOM1=" + com1.Caminho() + "\n[Salao]\nSerial=1\n");
  Cliente servidor(*b, "servidor",
                   {e.Topico("resultados"), e.Topico("perguntas"), e.Topico("estado")}, true);
  AgenteRodando agente(e);
  ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();

  // A batch of two slips on the Epson "ImpCheque", with its pictures.
  const std::string idCaixinha = NovoId("caixinha");
  servidor.Publica(e.Topico("trabalhos"),
                   e.Trabalho({{"id", idCaixinha},
                               {"tipo", "caixinha"},
                               {"previa", true},
                               {"caixinhas", json::array({{{"salao", "Salão Bela Vista"},
                                                           {"codigo", "001"},
                                                           {"valor", "15.50"},
                                                           {"prof", "Ana"}},
                                                          {{"salao", "Salão Bela Vista"},
                                                           {"codigo", "002"},
                                                           {"valor", "40"},
                                                           {"prof", "Márcia"}}})}}));
  auto r = servidor.EsperaResultado(e.Topico("resultados"), idCaixinha);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  EXPECT_EQ(Impressos(e)["ImpCheque"], std::vector<std::string>{"0001.prn"});
  const std::string slips = LeArquivo(e.dir / "imp/ImpCheque/0001.prn");
  EXPECT_NE(slips.find("Ana"), std::string::npos);
  EXPECT_NE(slips.find("M\xE1rcia"), std::string::npos);  // Windows-1252 on the device
  EXPECT_EQ(Previas(*r), EmBase64(PreviasDe(slips)));
  EXPECT_FALSE(Previas(*r).empty());

  // A card, PPLB on the default "Etiquetas": its picture's barcode reads back the code.
  const std::string idCartao = NovoId("cartao");
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", idCartao},
                                                      {"tipo", "carteirinha"},
                                                      {"previa", true},
                                                      {"codigo", "12345"},
                                                      {"nome", "Maria"}}));
  r = servidor.EsperaResultado(e.Topico("resultados"), idCartao);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  const std::string etiqueta = LeArquivo(e.dir / "imp/Etiquetas/0001.prn");
  ASSERT_EQ(Previas(*r), EmBase64(PreviasDe(etiqueta)));
  EXPECT_EQ(Codigos(PreviasDe(etiqueta).at(0), e.dir.path()), "012345\n");

  // A check on "ImpChq": its box ("Coloque o cheque numero [...]") answered from here.
  const std::string idCheque = NovoId("cheque");
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", idCheque},
                                                      {"tipo", "cheque"},
                                                      {"valor", "1234.56"},
                                                      {"data", "20270105"},
                                                      {"numero", "000123"},
                                                      {"favorecido", "SALAO BELA VISTA LTDA"}}));
  r = servidor.EsperaResultado(e.Topico("resultados"), idCheque);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  EXPECT_EQ(Impressos(e)["ImpChq"], std::vector<std::string>{"0001.pdf"});
  std::vector<std::string> textos;
  for (const auto& m : servidor.Em(e.Topico("perguntas"))) {
    const json q = json::parse(m.carga);
    if (q["trabalho"] == idCheque) textos.push_back(q["texto"]);
  }
  EXPECT_EQ(textos, std::vector<std::string>{
                        "Coloque o cheque numero [000123] impressora, e pressione OK"});

  // The port test: COM1 on the pseudo-terminal takes the text, COM2..COM4 have no device.
  const std::string idTeste = NovoId("teste");
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", idTeste}, {"tipo", "teste"}}));
  r = servidor.EsperaResultado(e.Topico("resultados"), idTeste, 60s);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  EXPECT_EQ((*r)["motivo"], "1 de 4 portas receberam o texto de teste");
  EXPECT_EQ((*r)["falhas"].size(), 3u);
  EXPECT_EQ(com1.Recebido(42), "TESTE\r\nTESTE\r\nTESTE\r\nTESTE\r\nTESTE\r\nTESTE\r\n");

  // The checklist, on demand.
  const std::string idEstado = NovoId("estado");
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", idEstado}, {"tipo", "estado"}}));
  r = servidor.EsperaResultado(e.Topico("resultados"), idEstado);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso");
  EXPECT_TRUE((*r)["itens"].is_array());

  // Exactly one result each.
  for (const auto& id : {idCaixinha, idCartao, idCheque, idTeste, idEstado}) {
    EXPECT_EQ(servidor.Resultados(e.Topico("resultados"), id).size(), 1u) << id;
  }
  EXPECT_EQ(agente.Para(), 0) << agente.Log();
}

TEST(AgenteNoCorretor, ChequeSerialEPplaNaImpressoraVirtual) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  LeitorPty com1{OpcoesLeitorPty().Cru()};
  quorvelt::fakes::DirTemp pastaVirtual;
  quorvelt::fakes::ImpressoraVirtual virtual_(pastaVirtual / "virtual");
  ASSERT_NE(virtual_.Porta(), 0) << virtual_.Saida();
  Estacao e(*b, "balcao05",
            "[Portas]\nCOM1=" + com1.Caminho() + "\nLPT1=" + virtual_.Endereco() +
                "\n[Salao]\nSerial=1\n");
  e.Grava(b->Url(), "[Impressora]\nCheque=0\n[ImpCart]\nTipo=2\n[Portas]\nCOM1=" + com1.Caminho() +
                        "\nLPT1=" + virtual_.Endereco() + "\n[Salao]\nSerial=1\n");
  Cliente servidor(*b, "servidor", {e.Topico("resultados"), e.Topico("perguntas")}, true);
  AgenteRodando agente(e);
  ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();

  const std::string idCheque = NovoId("cheque");
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", idCheque},
                                                      {"tipo", "cheque"},
                                                      {"previa", true},
                                                      {"valor", "250.00"},
                                                      {"data", "20270105"},
                                                      {"numero", "77"},
                                                      {"favorecido", "ANA PAULA"}}));
  auto r = servidor.EsperaResultado(e.Topico("resultados"), idCheque);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  const std::string fluxo = com1.Recebido(1);
  EXPECT_NE(fluxo.find("ANA PAULA"), std::string::npos);
  EXPECT_EQ(Previas(*r), EmBase64(PreviasDe(fluxo)));

  const std::string idCartao = NovoId("cartao");
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", idCartao},
                                                      {"tipo", "carteirinha"},
                                                      {"previa", true},
                                                      {"codigo", "987654"},
                                                      {"nome", "Joana"}}));
  r = servidor.EsperaResultado(e.Topico("resultados"), idCartao);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  ASSERT_FALSE(Previas(*r).empty());
  // What the virtual printer received is what the result drew.
  std::string recebido;
  for (int i = 0; i < 200 && recebido.empty(); ++i) {
    for (const auto& f : fs::directory_iterator(pastaVirtual / "virtual")) {
      if (f.path().extension() == ".bin") recebido = LeArquivo(f.path());
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(recebido.empty()) << virtual_.Saida();
  EXPECT_EQ(Previas(*r), EmBase64(PreviasDe(recebido)));
  EXPECT_EQ(Codigos(PreviasDe(recebido).at(0), e.dir.path()), "987654\n");
  EXPECT_EQ(agente.Para(), 0) << agente.Log();
}

TEST(AgenteNoCorretor, RecusasNaoImprimemNada) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  Estacao e(*b, "balcao02");
  Cliente servidor(*b, "servidor", {e.Topico("resultados")});
  Cliente vizinho(*b, "vizinho", {e.Topico("resultados")});
  AgenteRodando agente(e);
  ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();
  const json cartao{{"tipo", "carteirinha"}, {"codigo", "12345"}, {"nome", "Maria"}};
  auto com = [&](json campos, const std::string& id) {
    campos["id"] = id;
    for (const auto& [k, v] : cartao.items()) {
      if (!campos.contains(k)) campos[k] = v;
    }
    return campos;
  };
  struct Caso {
    std::string nome, id, mensagem, motivo;
    Cliente* quem;
  };
  const auto agora = std::chrono::system_clock::now();
  std::vector<Caso> casos;
  std::string id = NovoId("vizinho");
  casos.push_back({"vizinho com a sua chave", id, e.Trabalho(com({}, id), "chave-do-salao-vizinho"),
                   "assinatura inválida", &vizinho});
  id = NovoId("expirado");
  casos.push_back({"expirado", id,
                   e.Trabalho(com({{"criado", quorvelt::agente::EscreveInstante(agora - 10min)},
                                   {"expira", quorvelt::agente::EscreveInstante(agora - 1min)}},
                                  id)),
                   "expirado em", &servidor});
  id = NovoId("boleto");
  casos.push_back({"tipo desconhecido", id, e.Trabalho(com({{"tipo", "boleto"}}, id)),
                   "tipo desconhecido: boleto", &servidor});
  id = NovoId("campo");
  casos.push_back({"campo desconhecido", id, e.Trabalho(com({{"copias", "3"}}, id)),
                   "campo desconhecido: copias", &servidor});
  id = NovoId("outra");
  casos.push_back({"outra estação", id, e.Trabalho(com({{"estacao", "balcao03"}}, id)),
                   "trabalho para outra estação: balcao03", &servidor});
  for (const auto& c : casos) c.quem->Publica(e.Topico("trabalhos"), c.mensagem);
  for (const auto& c : casos) {
    const auto r = c.quem->EsperaResultado(e.Topico("resultados"), c.id);
    ASSERT_TRUE(r) << c.nome << "\n" << agente.Log();
    EXPECT_EQ((*r)["estado"], "recusado") << c.nome;
    EXPECT_EQ((*r)["motivo"].get<std::string>().substr(0, c.motivo.size()), c.motivo) << c.nome;
  }
  EXPECT_TRUE(Impressos(e).empty()) << "nada impresso";
  EXPECT_EQ(agente.Para(), 0) << agente.Log();
}

// The journal is the agent's memory of ids: a job delivered again, replayed, or sent anew with
// an id already used prints nothing again and gets the first outcome, even after a restart.
TEST(AgenteNoCorretor, RepetidoNaoImprimeDuasVezes) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  Estacao e(*b, "balcao03");
  Cliente servidor(*b, "servidor", {e.Topico("resultados")});
  const std::string id = NovoId("repetido");
  const std::string envelope =
      e.Trabalho({{"id", id}, {"tipo", "carteirinha"}, {"codigo", "12345"}, {"nome", "Maria"}});
  auto estados = [&] {
    std::vector<std::string> r;
    for (const auto& j : servidor.Resultados(e.Topico("resultados"), id)) r.push_back(j["estado"]);
    return r;
  };
  auto espera = [&](std::size_t n) {
    return servidor.Espera([&] { return estados().size() >= n; }, 30s);
  };
  {
    AgenteRodando agente(e);
    ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();
    servidor.Publica(e.Topico("trabalhos"), envelope);
    ASSERT_TRUE(espera(1)) << agente.Log();
    servidor.Publica(e.Topico("trabalhos"), envelope);
    ASSERT_TRUE(espera(2)) << agente.Log();
    // Signed again with other fields, the same id.
    servidor.Publica(
        e.Topico("trabalhos"),
        e.Trabalho({{"id", id}, {"tipo", "carteirinha"}, {"codigo", "999"}, {"nome", "Outra"}}));
    ASSERT_TRUE(espera(3)) << agente.Log();
    EXPECT_EQ(agente.Para(), 0);
  }
  AgenteRodando outra(e);
  ASSERT_TRUE(outra.EsperaNoLog("conectado ao corretor")) << outra.Log();
  servidor.Publica(e.Topico("trabalhos"), envelope);
  ASSERT_TRUE(espera(4)) << outra.Log();
  EXPECT_EQ(estados(),
            (std::vector<std::string>{"impresso", "ja-impresso", "ja-impresso", "ja-impresso"}));
  const json ultimo = servidor.Resultados(e.Topico("resultados"), id).back();
  EXPECT_EQ(ultimo["erro"], 30017);
  EXPECT_NE(ultimo["motivo"].get<std::string>().find("já impresso"), std::string::npos) << ultimo;
  EXPECT_EQ(Impressos(e)["Etiquetas"], std::vector<std::string>{"0001.prn"});
}

// The sockets of process `pid` in the listening state, from /proc.
std::vector<std::string> Escutando(int pid) {
  std::set<std::string> inodes;
  for (const auto& f : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ec;
    const std::string alvo = fs::read_symlink(f.path(), ec);
    if (alvo.rfind("socket:[", 0) == 0) inodes.insert(alvo.substr(8, alvo.size() - 9));
  }
  std::vector<std::string> r;
  for (const char* tabela : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream in(LeArquivo(tabela));
    std::string linha;
    std::getline(in, linha);
    while (std::getline(in, linha)) {
      std::istringstream l(linha);
      std::string sl, local, remoto, st, filas, tempo, ret, uid, timeout, inode;
      l >> sl >> local >> remoto >> st >> filas >> tempo >> ret >> uid >> timeout >> inode;
      if (st == "0A" && inodes.count(inode)) r.push_back(local);
    }
  }
  return r;
}

TEST(AgenteNoCorretor, EstadoRetidoOfflinePelaUltimaVontadeENenhumaPortaOuvindo) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  Estacao e(*b, "balcao04");
  {
    AgenteRodando agente(e);
    ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();
    Cliente primeira(*b, "servidor", {e.Topico("estado")});
    auto chegouOnline = [](Cliente& c, const std::string& topico, bool retida) {
      return c.Espera(
          [&] {
            for (const auto& m : c.Em(topico)) {
              if ((m.retida || !retida) && json::parse(m.carga)["conexao"] == "online") return true;
            }
            return false;
          },
          10s);
    };
    ASSERT_TRUE(chegouOnline(primeira, e.Topico("estado"), false)) << agente.Log();
    // A page that comes later still finds the status: it is retained.
    Cliente pagina(*b, "servidor", {e.Topico("estado")});
    ASSERT_TRUE(chegouOnline(pagina, e.Topico("estado"), true)) << agente.Log();
    const json online = json::parse(pagina.Em(e.Topico("estado")).back().carga);
    EXPECT_EQ(online["estacao"], "balcao04");
    // The checklist of `modprint estado`: the folder printers, each queue the settings use.
    ASSERT_TRUE(online["itens"].is_array());
    std::vector<std::string> itens;
    for (const auto& i : online["itens"])
      itens.push_back(i["nota"].get<std::string>() + " " + i["texto"].get<std::string>());
    EXPECT_NE(std::find(itens.begin(), itens.end(), "ok fila Etiquetas: bruta"), itens.end())
        << online.dump();
    EXPECT_EQ(Escutando(agente.Pid()), std::vector<std::string>{});
    agente.Mata();
  }
  Cliente depois(*b, "servidor", {e.Topico("estado")});
  ASSERT_TRUE(depois.Espera(
      [&] {
        for (const auto& m : depois.Em(e.Topico("estado"))) {
          if (m.retida && json::parse(m.carga)["conexao"] == "offline") return true;
        }
        return false;
      },
      10s))
      << "sem o estado offline retido depois do SIGKILL";
  EXPECT_EQ(json::parse(depois.Em(e.Topico("estado")).back().carga),
            (json{{"estacao", "balcao04"}, {"conexao", "offline"}}));
}

TEST(AgenteNoCorretor, TlsComOCertificadoDoCorretorConferido) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  Estacao e(*b, "balcao06");
  const std::string tls = "mqtts://127.0.0.1:" + std::to_string(b->portaTls);
  // An authority that did not sign the broker's certificate: never connected.
  e.Grava(tls, "[Agente]\nCertificado=" + b->dir + "/tls/outra.crt\n");
  {
    AgenteRodando agente(e);
    EXPECT_FALSE(agente.EsperaNoLog("conectado ao corretor", 3s)) << agente.Log();
    agente.Mata();
  }
  // The name checked too: "localhost" and 127.0.0.1 are in the certificate, another name is not.
  e.Grava(tls, "[Agente]\nCertificado=" + b->dir + "/tls/ca.crt\n");
  Cliente servidor(*b, "servidor", {e.Topico("resultados")});
  AgenteRodando agente(e);
  ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();
  const std::string id = NovoId("tls");
  servidor.Publica(
      e.Topico("trabalhos"),
      e.Trabalho({{"id", id}, {"tipo", "carteirinha"}, {"codigo", "1"}, {"nome", "A"}}));
  const auto r = servidor.EsperaResultado(e.Topico("resultados"), id);
  ASSERT_TRUE(r) << agente.Log();
  EXPECT_EQ((*r)["estado"], "impresso");
  EXPECT_EQ(agente.Para(), 0);
}

TEST(AgenteNoCorretor, UmaVezTomaOQueEsperavaESai) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  Estacao e(*b, "balcao07");
  {
    // The first run makes the station's session, which keeps its jobs while it is away.
    AgenteRodando primeira(e, {"--uma-vez"});
    ASSERT_EQ(primeira.Espera(), 0) << primeira.Log();
  }
  Cliente servidor(*b, "servidor", {e.Topico("resultados"), e.Topico("estado")});
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(NovoId("espera"));
    servidor.Publica(e.Topico("trabalhos"), e.Trabalho({{"id", ids.back()},
                                                        {"tipo", "carteirinha"},
                                                        {"codigo", std::to_string(100 + i)},
                                                        {"nome", "Cliente"}}));
  }
  std::this_thread::sleep_for(300ms);
  AgenteRodando agente(e, {"--uma-vez"});
  EXPECT_EQ(agente.Espera(), 0) << agente.Log();
  for (const auto& id : ids) {
    const auto r = servidor.EsperaResultado(e.Topico("resultados"), id, 5s);
    ASSERT_TRUE(r) << id << "\n" << agente.Log();
    EXPECT_EQ((*r)["estado"], "impresso");
  }
  EXPECT_EQ(Impressos(e)["Etiquetas"],
            (std::vector<std::string>{"0001.prn", "0002.prn", "0003.prn"}));
  // It said it left.
  ASSERT_TRUE(servidor.Espera(
      [&] {
        const auto m = servidor.Em(e.Topico("estado"));
        return !m.empty() && json::parse(m.back().carga)["conexao"] == "offline";
      },
      5s));
}

TEST(AgenteNoCorretor, ConfiguracaoQueNaoPodeFuncionar) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  struct Caso {
    const char* nome;
    std::function<void(Estacao&)> muda;
    std::string motivo;
  };
  const std::vector<Caso> casos{
      {"chave legível pelo grupo", [](Estacao& e) { ::chmod((e.dir / "chave").c_str(), 0640); },
       "pode ser lido por outros usuários (modo 0640): use chmod 600"},
      {"chave legível por todos", [](Estacao& e) { ::chmod((e.dir / "chave").c_str(), 0644); },
       "(modo 0644)"},
      {"senha legível por todos", [](Estacao& e) { ::chmod((e.dir / "senha").c_str(), 0604); },
       "ArquivoSenha: "},
      {"chave curta", [](Estacao& e) { quorvelt::fakes::GravaArquivo(e.dir / "chave", "curta\n"); },
       "a chave tem menos de 16 bytes"},
      {"chave que não existe", [](Estacao& e) { fs::remove(e.dir / "chave"); },
       "ArquivoChave: não foi possível abrir"},
      {"sem corretor", [&](Estacao& e) { e.Grava("", ""); }, "falta Broker"},
      {"esquema errado", [&](Estacao& e) { e.Grava("tcp://127.0.0.1:1883", ""); },
       "endereço do corretor sem mqtt://"},
      {"websocket",
       [&](Estacao& e) { e.Grava("ws://127.0.0.1:" + std::to_string(b->portaWs), ""); },
       "não fala WebSocket"},
      {"estação com curinga",
       [&](Estacao& e) {
         e.nome = "balcao+";
         e.Grava(b->Url(), "");
       },
       "nome da estação com \"+\""},
      {"protocolo desconhecido", [&](Estacao& e) { e.Grava(b->Url(), "[Agente]\nProtocolo=4\n"); },
       "Protocolo deve ser 311 (MQTT 3.1.1) ou 5 (MQTT 5)"},
      {"certificado sem TLS",
       [&](Estacao& e) { e.Grava(b->Url(), "[Agente]\nCertificado=/etc/ssl/certs/x.pem\n"); },
       "Certificado só vale para mqtts://"},
  };
  for (const auto& c : casos) {
    Estacao e(*b, "balcao08");
    c.muda(e);
    AgenteRodando agente(e, {"--uma-vez"});
    EXPECT_EQ(agente.Espera(), 2) << c.nome << "\n" << agente.Log();
    EXPECT_NE(agente.Log().find(c.motivo), std::string::npos) << c.nome << "\n" << agente.Log();
    EXPECT_NE(agente.Log().find("<3>"), std::string::npos) << c.nome;
  }
}

}  // namespace

namespace {

std::size_t Vezes(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

// MQTT 5 ends a session with its connection unless every CONNECT asks otherwise: the station's
// session must outlive a reconnection (broker killed and restarted) and then the agent's own
// exit, so jobs published while it is away wait for it.
TEST(AgenteNoCorretor, Mqtt5GuardaASessaoAtravesDeReconexoes) {
  BrokerProprio broker(1);
  Estacao e(*broker, "balcao01", "[Agente]\nProtocolo=5\n");
  auto cartao = [&](const std::string& id) {
    return e.Trabalho({{"id", id}, {"tipo", "carteirinha"}, {"codigo", "77"}, {"nome", "Ana"}});
  };
  const std::string primeiro = NovoId("v5");
  {
    AgenteRodando agente(e);
    ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor (MQTT 5)")) << agente.Log();
    {
      Cliente servidor(*broker, "servidor", {e.Topico("resultados")});
      servidor.Publica(e.Topico("trabalhos"), cartao(primeiro));
      const auto r = servidor.EsperaResultado(e.Topico("resultados"), primeiro);
      ASSERT_TRUE(r) << agente.Log();
      EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
    }
    broker.Mata();
    broker.Reinicia();
    const auto fim = std::chrono::steady_clock::now() + 40s;
    while (Vezes(agente.Log(), "conectado ao corretor") < 2 &&
           std::chrono::steady_clock::now() < fim) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(Vezes(agente.Log(), "conectado ao corretor (MQTT 5)"), 2u) << agente.Log();
    EXPECT_EQ(agente.Para(), 0) << agente.Log();
  }
  Cliente servidor(*broker, "servidor", {e.Topico("resultados"), e.Topico("estado")});
  const std::vector<std::string> esperando{NovoId("v5"), NovoId("v5")};
  for (const auto& id : esperando) servidor.Publica(e.Topico("trabalhos"), cartao(id));
  std::this_thread::sleep_for(300ms);
  AgenteRodando agente(e);
  for (const auto& id : esperando) {
    const auto r = servidor.EsperaResultado(e.Topico("resultados"), id);
    ASSERT_TRUE(r) << id << "\n" << agente.Log();
    EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
  }
  EXPECT_EQ(Impressos(e)["Etiquetas"],
            (std::vector<std::string>{"0001.prn", "0002.prn", "0003.prn"}));
  // The last will, with 5 too.
  auto ultimo = [&](const char* conexao) {
    return servidor.Espera(
        [&] {
          const auto m = servidor.Em(e.Topico("estado"));
          return !m.empty() && json::parse(m.back().carga)["conexao"] == conexao;
        },
        30s);
  };
  ASSERT_TRUE(ultimo("online"));
  agente.Mata();
  EXPECT_TRUE(ultimo("offline"));
}

}  // namespace

namespace {

std::string DeBase64(const std::string& t) {
  const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  unsigned bits = 0;
  int n = 0;
  for (const char ch : t) {
    const auto v = abc.find(ch);
    if (v == std::string::npos) break;  // '=' ends it
    bits = (bits << 6) | static_cast<unsigned>(v);
    if ((n += 6) >= 8) r.push_back(static_cast<char>((bits >> (n -= 8)) & 0xFF));
  }
  return r;
}

// The real print of a preview's job: the same id, the preview's document, its pictures asked
// for. The id's results so far: the preview's, then the print's.
std::vector<json> ImprimeDepoisDaPrevia(Cliente& servidor, const Estacao& e, json campos,
                                        const std::string& id) {
  campos["tipo"] = campos["de"];
  campos.erase("de");
  campos["previa"] = true;
  servidor.Publica(e.Topico("trabalhos"), e.Trabalho(campos));
  servidor.Espera([&] { return servidor.Resultados(e.Topico("resultados"), id).size() >= 2; }, 30s);
  return servidor.Resultados(e.Topico("resultados"), id);
}

// A "previa" job runs the document on stand-ins: its pictures are those of what a print sends,
// nothing reaches the station's printers or serial port, and the journal does not hold it, so
// the same id prints afterwards.
TEST(AgenteNoCorretor, PreviaDesenhaSemImprimirEAImpressaoVemDepois) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  LeitorPty com1{OpcoesLeitorPty().Cru()};
  Estacao e(*b, "balcao10", "[Portas]\nCOM1=" + com1.Caminho() + "\n[Salao]\nSerial=1\n");
  Cliente servidor(*b, "servidor", {e.Topico("resultados"), e.Topico("perguntas")}, true);
  const json slips = json::array(
      {{{"salao", "Salão Bela Vista"}, {"codigo", "001"}, {"valor", "15.50"}, {"prof", "Ana"}},
       {{"salao", "Salão Bela Vista"}, {"codigo", "002"}, {"valor", "40"}, {"prof", "Márcia"}}});
  struct Caso {
    const char* nome;
    std::string caixinha;  // [Impressora] Caixinha: 1 the Epson folder printer, 0 the serial
    json campos;
    std::string impressora, codigo;  // where the real print lands; the barcode read, if any
  };
  const std::vector<Caso> casos{
      {"carteirinha",
       "1",
       {{"de", "carteirinha"}, {"codigo", "12345"}, {"nome", "Maria"}},
       "Etiquetas",
       "012345\n"},
      {"caixinhas na Epson", "1", {{"de", "caixinha"}, {"caixinhas", slips}}, "ImpCheque", ""},
      {"caixinhas na serial", "0", {{"de", "caixinha"}, {"caixinhas", slips}}, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string ini = LeArquivo(e.ini);
    ini.replace(ini.find("\nCaixinha=") + 10, 1, c.caixinha);
    quorvelt::fakes::GravaArquivo(e.ini, ini);
    AgenteRodando agente(e);
    ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();
    const auto antes = Impressos(e);
    const std::string id = NovoId("previa");
    json campos = c.campos;
    campos["id"] = id;
    campos["tipo"] = "previa";
    servidor.Publica(e.Topico("trabalhos"), e.Trabalho(campos));
    auto r = servidor.EsperaResultado(e.Topico("resultados"), id);
    ASSERT_TRUE(r) << agente.Log();
    EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
    EXPECT_EQ((*r)["tipo"], "previa");
    EXPECT_EQ((*r)["de"], c.campos["de"]);
    const auto previas = Previas(*r);
    ASSERT_FALSE(previas.empty()) << r->dump();
    if (!c.codigo.empty()) {
      EXPECT_EQ(Codigos(DeBase64(previas.at(0)), e.dir.path()), c.codigo);
    }
    // Nothing on the devices, nothing asked of the operator.
    EXPECT_EQ(Impressos(e), antes);
    EXPECT_EQ(com1.Tira(0, std::chrono::milliseconds(300), std::chrono::milliseconds(300)), "");
    EXPECT_TRUE(servidor.Resultados(e.Topico("perguntas"), id).empty());

    // The real print of the same id is no repeat, and its pictures are the preview's.
    const auto resultados = ImprimeDepoisDaPrevia(servidor, e, campos, id);
    ASSERT_EQ(resultados.size(), 2u) << agente.Log();
    EXPECT_EQ(resultados[1]["estado"], "impresso") << resultados[1].dump();
    const std::string enviado =
        c.impressora.empty()
            ? com1.Tira(10, std::chrono::milliseconds(300))
            : LeArquivo(fs::path(e.dir / "imp") / c.impressora / Impressos(e)[c.impressora].back());
    // A slip carries the time it was printed: the same pictures but for the clock.
    if (c.impressora == "Etiquetas") {
      EXPECT_EQ(previas, EmBase64(PreviasDe(enviado)));
    } else {
      EXPECT_EQ(previas.size(), PreviasDe(enviado).size());
    }
    EXPECT_EQ(agente.Para(), 0) << agente.Log();
  }
}

}  // namespace

// A check on the page printer ("ImpChq"): its preview is the page itself, drawn by the page
// program (a PNG of the whole sheet at 100 dpi), the very picture of the page the real print of
// the same id sends afterwards. With no page program on the PATH the preview fails saying what
// is missing, and the real print still prints, saying why it brings no picture.
TEST(AgenteNoCorretor, PreviaDoChequeNaImpressoraDePaginaDesenhaAPagina) {
  const auto b = Broker::DoAmbiente();
  if (!b) GTEST_FAIL() << kSemCorretor;
  Estacao e(*b, "balcao11");
  Cliente servidor(*b, "servidor", {e.Topico("resultados"), e.Topico("perguntas")}, true);
  const std::string semProgramas = e.dir / "sem-programas";
  fs::create_directories(semProgramas);
  struct Caso {
    const char* nome;
    std::map<std::string, std::string> ambiente;
    bool desenha;
  };
  const std::vector<Caso> casos{{"com pdftoppm", {}, true},
                                {"sem pdftoppm", {{"PATH", semProgramas}}, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AgenteRodando agente(e, {}, c.ambiente);
    ASSERT_TRUE(agente.EsperaNoLog("conectado ao corretor")) << agente.Log();
    const auto antes = Impressos(e);
    const std::string id = NovoId("cheque-previa");
    json campos{{"id", id},
                {"tipo", "previa"},
                {"de", "cheque"},
                {"valor", "1234.56"},
                {"data", "20270105"},
                {"numero", "000123"},
                {"favorecido", "SALAO BELA VISTA LTDA"}};
    servidor.Publica(e.Topico("trabalhos"), e.Trabalho(campos));
    auto r = servidor.EsperaResultado(e.Topico("resultados"), id);
    ASSERT_TRUE(r) << agente.Log();
    const auto previas = Previas(*r);
    if (c.desenha) {
      EXPECT_EQ((*r)["estado"], "impresso") << r->dump();
      ASSERT_EQ(previas.size(), 1u) << r->dump();
      // The whole A4 sheet at 100 dpi: the PNG's header says 827 x 1169 or so.
      const std::string png = DeBase64(previas[0]);
      ASSERT_GT(png.size(), 24u);
      ASSERT_EQ(png.substr(1, 3), "PNG");
      auto grande = [&](std::size_t i) {
        return (static_cast<unsigned char>(png[i]) << 8) | static_cast<unsigned char>(png[i + 1]);
      };
      EXPECT_NEAR(grande(18), 827, 3);
      EXPECT_NEAR(grande(22), 1169, 3);
    } else {
      EXPECT_EQ((*r)["estado"], "falhou") << r->dump();
      EXPECT_TRUE(previas.empty());
      EXPECT_NE((*r)["motivo"].get<std::string>().find(
                    "nada a desenhar: a página não pôde ser desenhada: para desenhá-lo falta o "
                    "programa pdftoppm (pacote poppler-utils)"),
                std::string::npos)
          << r->dump();
    }
    // Nothing printed, nothing asked.
    EXPECT_EQ(Impressos(e), antes);
    EXPECT_TRUE(servidor.Resultados(e.Topico("perguntas"), id).empty());

    // The real print, its box answered by the server.
    const auto resultados = ImprimeDepoisDaPrevia(servidor, e, campos, id);
    ASSERT_EQ(resultados.size(), 2u) << agente.Log();
    const json& impresso = resultados[1];
    EXPECT_EQ(impresso["estado"], "impresso") << impresso.dump();
    const auto pdfs = Impressos(e)["ImpChq"];
    ASSERT_EQ(pdfs.size(), antes.count("ImpChq") ? antes.at("ImpChq").size() + 1 : 1u);
    const std::string pdf = fs::path(e.dir / "imp/ImpChq") / pdfs.back();
    EXPECT_NE(quorvelt::fakes::Roda({"/usr/bin/pdftotext", "-raw", pdf, "-"})
                  .out.find("SALAO BELA VISTA LTDA"),
              std::string::npos);
    if (c.desenha) {
      // The page that went, drawn here the same way: the same picture as both results'.
      const std::string base = e.dir / "conferida";
      quorvelt::fakes::Roda({"/usr/bin/pdftoppm", "-q", "-r", "100", "-png", pdf, base});
      const std::vector<std::string> conferida{LeArquivo(base + "-1.png")};
      EXPECT_EQ(Previas(impresso), EmBase64(conferida));
      EXPECT_EQ(previas, EmBase64(conferida));
    } else {
      EXPECT_FALSE(impresso.contains("previa")) << impresso.dump();
      EXPECT_NE(impresso.value("motivoPrevia", "").find("falta o programa pdftoppm"),
                std::string::npos)
          << impresso.dump();
    }
    EXPECT_EQ(agente.Para(), 0) << agente.Log();
  }
}
