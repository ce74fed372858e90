// A job's envelope as the station reads it: the signature first, then the fields by type, the
// station and the expiry; every refusal names its reason, and a good job comes out whole.

#include "agente/Trabalho.h"

#include <gtest/gtest.h>

#include "tests/agente/Assina.h"

namespace {

using namespace quorvelt::agente;
using nlohmann::json;
using quorvelt::testes::Envelope;

const std::string kChave = "chave-da-estacao-balcao01";
const Instante kAgora = *LeInstante("2027-01-04T10:00:00Z");

Regras DaEstacao() {
  Regras r;
  r.estacao = "balcao01";
  r.chave = kChave;
  r.hmac = quorvelt::testes::HmacSha256;
  return r;
}

json Base(const std::string& tipo) {
  return {{"id", "t-1"},
          {"estacao", "balcao01"},
          {"criado", "2027-01-04T09:59:00Z"},
          {"expira", "2027-01-04T10:05:00Z"},
          {"tipo", tipo}};
}

json Cheque() {
  json t = Base("cheque");
  t["valor"] = "1234.56";
  t["data"] = "20270105";
  t["numero"] = "000123";
  t["favorecido"] = "SALAO BELA VISTA LTDA";
  return t;
}

TEST(Envelope, PreviaEODocumentoComSeusCampos) {
  json t = Cheque();
  t["tipo"] = "previa";
  t["de"] = "cheque";
  const auto lido = LeEnvelope(Envelope(t, kChave), DaEstacao(), kAgora);
  ASSERT_TRUE(std::holds_alternative<Trabalho>(lido)) << std::get<Recusa>(lido).motivo;
  const Trabalho& q = std::get<Trabalho>(lido);
  EXPECT_EQ(q.tipo, Tipo::Cheque);
  EXPECT_TRUE(q.ensaio);
  EXPECT_TRUE(q.previa);
  EXPECT_EQ(q.numero, "000123");
}

TEST(Envelope, TrabalhoDeCadaTipoLidoInteiro) {
  json caixinha = Base("caixinha");
  caixinha["caixinhas"] = json::array(
      {{{"salao", "Salão Bela Vista"}, {"codigo", "001"}, {"valor", "15.50"}, {"prof", "Ana"}},
       {{"salao", "Salão Bela Vista"}, {"codigo", "002"}, {"valor", "40"}, {"prof", "Márcia"}}});
  caixinha["previa"] = true;
  auto lido = LeEnvelope(Envelope(caixinha, kChave), DaEstacao(), kAgora);
  ASSERT_TRUE(std::holds_alternative<Trabalho>(lido)) << std::get<Recusa>(lido).motivo;
  const Trabalho& c = std::get<Trabalho>(lido);
  EXPECT_EQ(c.tipo, Tipo::Caixinha);
  EXPECT_TRUE(c.previa);
  ASSERT_EQ(c.caixinhas.size(), 2u);
  EXPECT_EQ(c.caixinhas[1].prof, "Márcia");
  EXPECT_EQ(c.caixinhas[0].valor, "15.50");
  EXPECT_EQ(c.expira, *LeInstante("2027-01-04T10:05:00Z"));

  lido = LeEnvelope(Envelope(Cheque(), kChave), DaEstacao(), kAgora);
  ASSERT_TRUE(std::holds_alternative<Trabalho>(lido)) << std::get<Recusa>(lido).motivo;
  const Trabalho& q = std::get<Trabalho>(lido);
  EXPECT_EQ(q.tipo, Tipo::Cheque);
  EXPECT_FALSE(q.previa);
  EXPECT_EQ(q.valor + "|" + q.data + "|" + q.numero + "|" + q.favorecido,
            "1234.56|20270105|000123|SALAO BELA VISTA LTDA");

  json cartao = Base("carteirinha");
  cartao["codigo"] = "12345";
  cartao["nome"] = "Maria";
  lido = LeEnvelope(Envelope(cartao, kChave), DaEstacao(), kAgora);
  ASSERT_TRUE(std::holds_alternative<Trabalho>(lido)) << std::get<Recusa>(lido).motivo;
  EXPECT_EQ(std::get<Trabalho>(lido).codigo, "12345");
  EXPECT_EQ(std::get<Trabalho>(lido).nome, "Maria");

  for (const char* tipo : {"estado", "teste"}) {
    lido = LeEnvelope(Envelope(Base(tipo), kChave), DaEstacao(), kAgora);
    ASSERT_TRUE(std::holds_alternative<Trabalho>(lido)) << tipo;
    EXPECT_STREQ(NomeDoTipo(std::get<Trabalho>(lido).tipo), tipo);
  }
}

// Each row: what is done to a good check job (or its envelope), and the reason it is refused.
TEST(Envelope, RecusasComOMotivo) {
  struct Caso {
    const char* nome;
    std::function<std::string()> mensagem;
    std::string motivo;      // the start of the reason
    std::string id = "t-1";  // the id the result carries
  };
  auto com = [](std::function<void(json&)> muda) {
    return [muda] {
      json t = Cheque();
      muda(t);
      return Envelope(t, kChave);
    };
  };
  const std::vector<Caso> casos{
      {"outra chave", [] { return Envelope(Cheque(), "chave-de-outro-salao"); },
       "assinatura inválida"},
      {"texto mudado depois de assinado",
       [] {
         json e = json::parse(Envelope(Cheque(), kChave));
         std::string t = e["trabalho"];
         t.replace(t.find("1234.56"), 7, "9234.56");
         e["trabalho"] = t;
         return e.dump();
       },
       "assinatura inválida"},
      {"assinatura que não é hex",
       [] {
         json e = json::parse(Envelope(Cheque(), kChave));
         e["assinatura"] = "zz";
         return e.dump();
       },
       "assinatura inválida"},
      {"sem assinatura",
       [] {
         return json{{"trabalho", Cheque().dump()}}.dump();
       },
       "o envelope não traz a assinatura"},
      {"campo a mais no envelope",
       [] {
         json e = json::parse(Envelope(Cheque(), kChave));
         e["prioridade"] = 1;
         return e.dump();
       },
       "campo desconhecido no envelope: prioridade", ""},
      {"não é JSON", [] { return std::string("{\"trabalho\": "); }, "o envelope não é um objeto",
       ""},
      {"envelope grande demais", [] { return std::string(kEnvelopeMaximo + 1, ' '); },
       "envelope com mais de", ""},
      {"texto assinado que não é JSON", [] { return Envelope(std::string("[1,"), kChave); },
       "o trabalho não é um texto JSON", ""},
      {"expirado", com([](json& t) { t["expira"] = "2027-01-04T09:59:30Z"; }), "expirado em"},
      {"expira no instante exato", com([](json& t) { t["expira"] = "2027-01-04T10:00:00Z"; }),
       "expirado em"},
      {"expira antes de criado", com([](json& t) { t["criado"] = "2027-01-04T10:06:00Z"; }),
       "expira antes de ser criado"},
      {"criado no futuro", com([](json& t) {
         t["criado"] = "2027-01-04T10:10:00Z";
         t["expira"] = "2027-01-04T10:20:00Z";
       }),
       "criado no futuro"},
      {"validade longa demais", com([](json& t) { t["expira"] = "2027-01-06T10:00:00Z"; }),
       "validade maior que 24 h"},
      {"data sem fuso", com([](json& t) { t["expira"] = "2027-01-04T10:05:00"; }),
       "o campo expira não é uma data"},
      {"tipo desconhecido", com([](json& t) { t["tipo"] = "boleto"; }),
       "tipo desconhecido: boleto"},
      {"campo desconhecido", com([](json& t) { t["copias"] = "2"; }), "campo desconhecido: copias"},
      {"campo que falta", com([](json& t) { t.erase("favorecido"); }), "falta o campo favorecido"},
      {"valor em número", com([](json& t) { t["valor"] = 1234.56; }),
       "o campo valor deve ser um texto"},
      {"previa que não é booleana", com([](json& t) { t["previa"] = "sim"; }),
       "o campo previa deve ser true ou false"},
      {"prévia sem o documento", com([](json& t) { t["tipo"] = "previa"; }),
       "falta o campo de (caixinha, cheque ou carteirinha)"},
      {"prévia do que não é documento", com([](json& t) {
         t["tipo"] = "previa";
         t["de"] = "estado";
       }),
       "prévia só de caixinha, cheque ou carteirinha, não de estado"},
      {"prévia que pede prévia", com([](json& t) {
         t["tipo"] = "previa";
         t["de"] = "cheque";
         t["previa"] = true;
       }),
       "campo desconhecido: previa"},
      {"outra estação", com([](json& t) { t["estacao"] = "balcao02"; }),
       "trabalho para outra estação: balcao02"},
      {"id com barra", com([](json& t) { t["id"] = "a/b"; }), "id com caractere", "a/b"},
      {"id vazio", com([](json& t) { t["id"] = ""; }), "id vazio", ""},
      {"sem id", com([](json& t) { t.erase("id"); }), "falta o campo id", ""},
      {"campo longo demais",
       com([](json& t) { t["favorecido"] = std::string(kCampoMaximo + 1, 'A'); }),
       "o campo favorecido passa de"},
      {"caixinha com campo desconhecido",
       [] {
         json t = Base("caixinha");
         t["caixinhas"] = json::array(
             {{{"salao", "S"}, {"codigo", "1"}, {"valor", "1"}, {"prof", "A"}, {"gorjeta", "1"}}});
         return Envelope(t, kChave);
       },
       "campo desconhecido (caixinha 1): gorjeta"},
      {"caixinhas vazias",
       [] {
         json t = Base("caixinha");
         t["caixinhas"] = json::array();
         return Envelope(t, kChave);
       },
       "caixinhas deve ser uma lista não vazia"},
  };
  for (const auto& c : casos) {
    const auto lido = LeEnvelope(c.mensagem(), DaEstacao(), kAgora);
    ASSERT_TRUE(std::holds_alternative<Recusa>(lido)) << c.nome;
    const Recusa& r = std::get<Recusa>(lido);
    EXPECT_EQ(r.motivo.substr(0, c.motivo.size()), c.motivo) << c.nome << ": " << r.motivo;
    EXPECT_EQ(r.id, c.id) << c.nome;
  }
}

TEST(Envelope, AssinaturaEmMaiusculasVale) {
  json e = json::parse(Envelope(Cheque(), kChave));
  std::string a = e["assinatura"];
  for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  e["assinatura"] = a;
  EXPECT_TRUE(std::holds_alternative<Trabalho>(LeEnvelope(e.dump(), DaEstacao(), kAgora)));
}

}  // namespace
