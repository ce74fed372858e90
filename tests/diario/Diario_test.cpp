// The journal's rules: what a key's latest row decides, how a document's row moves, what a
// start does with the rows of dead processes, and the settings as the store holds them.

#include "diario/Diario.h"

#include <gtest/gtest.h>

#include "diario/Registro.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/DiarioMemoria.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt::diario {
namespace {

constexpr std::int64_t kHora = 3'600'000;

Documento Linha(Tipo tipo, Estado estado, std::int64_t quando, std::int64_t id = 7) {
  Documento d;
  d.id = id;
  d.tipo = tipo;
  d.estado = estado;
  d.quando = quando;
  return d;
}

TEST(Decide, UltimaLinhaDaChave) {
  const std::int64_t agora = 1000 * kHora;
  const Regras padrao;  // 24 h for slips and cards, checks for ever
  struct Caso {
    int linha;
    std::optional<Documento> ultimo;
    std::int64_t aprovado;
    Acao esperada;
  } casos[] = {
      {__LINE__, std::nullopt, 0, Acao::Imprime},
      {__LINE__, Linha(Tipo::Carteirinha, Estado::Confirmado, agora - 1), 0, Acao::JaImpresso},
      {__LINE__, Linha(Tipo::Carteirinha, Estado::Entregue, agora - 23 * kHora), 0,
       Acao::JaImpresso},
      // Past its 24 hours the key is a new document.
      {__LINE__, Linha(Tipo::Carteirinha, Estado::Entregue, agora - 24 * kHora), 0, Acao::Imprime},
      {__LINE__, Linha(Tipo::Caixinha, Estado::Confirmado, agora - 25 * kHora), 0, Acao::Imprime},
      // A check's key never expires by default.
      {__LINE__, Linha(Tipo::Cheque, Estado::Entregue, agora - 900 * kHora), 0, Acao::JaImpresso},
      {__LINE__, Linha(Tipo::Cheque, Estado::Falhou, agora - 1), 0, Acao::Imprime},
      {__LINE__, Linha(Tipo::Cheque, Estado::EmDuvida, agora - 1), 0, Acao::Pergunta},
      // The row the operator said to print again.
      {__LINE__, Linha(Tipo::Cheque, Estado::EmDuvida, agora - 1), 7, Acao::Imprime},
      {__LINE__, Linha(Tipo::Cheque, Estado::EmDuvida, agora - 1), 8, Acao::Pergunta},
      // Still on its way under a key nobody holds: its process died.
      {__LINE__, Linha(Tipo::Caixinha, Estado::Enviando, agora - 1), 0, Acao::Pergunta},
      {__LINE__, Linha(Tipo::Caixinha, Estado::Preparado, agora - 1), 0, Acao::Pergunta},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Decide(c.ultimo, agora, padrao, c.aprovado), c.esperada) << "linha " << c.linha;
  }
  Regras curtas;
  curtas.validadeHoras = std::nullopt;
  curtas.validadeChequeHoras = 2;
  EXPECT_EQ(Decide(Linha(Tipo::Cheque, Estado::Entregue, agora - 2 * kHora), agora, curtas),
            Acao::Imprime);
  EXPECT_EQ(Decide(Linha(Tipo::Caixinha, Estado::Entregue, agora - 9000 * kHora), agora, curtas),
            Acao::JaImpresso);
}

TEST(Nomes, IdaEVolta) {
  for (Estado e : {Estado::Preparado, Estado::Enviando, Estado::Entregue, Estado::Confirmado,
                   Estado::Falhou, Estado::EmDuvida}) {
    EXPECT_EQ(EstadoDoNome(Nome(e)), e);
  }
  EXPECT_EQ(Nome(Estado::EmDuvida), "em-duvida");
  EXPECT_EQ(EstadoDoNome("duvida"), std::nullopt);
  for (Tipo t : {Tipo::Caixinha, Tipo::Cheque, Tipo::Carteirinha, Tipo::Teste})
    EXPECT_EQ(TipoDoNome(Nome(t)), t);
  EXPECT_EQ(TipoDoNome("etiqueta"), std::nullopt);
}

TEST(Digesto, FnvDeUmaSoVezOuEmPedacos) {
  Digesto vazio;
  EXPECT_EQ(vazio.Hex(), "cbf29ce484222325");
  Digesto a;
  a.Soma("a");
  EXPECT_EQ(a.Hex(), "af63dc4c8601ec8c");
  Digesto inteiro, pedacos;
  inteiro.Soma("\x1b@cheque\n");
  pedacos.Soma("\x1b@");
  pedacos.Soma("cheque\n");
  EXPECT_EQ(inteiro.Hex(), pedacos.Hex());
}

class Folhas : public ::testing::Test {
 protected:
  fakes::AcessoMemoria a;
  Documento base() {
    Documento d;
    d.tipo = Tipo::Carteirinha;
    d.resumo = "carteirinha 12";
    return d;
  }
  const Documento& linha(std::int64_t id) {
    return a.registros.linhas.at(static_cast<std::size_t>(id - 1));
  }
};

TEST_F(Folhas, UmDocumentoCustaDoisCommits) {
  {
    Folha f(&a.diario, &a, base(), false);
    f.Enviando([] { return Envio{"LPT1", "/dev/lp0", "abc"}; });
    EXPECT_EQ(linha(f.id()).estado, Estado::Enviando);
    EXPECT_EQ(DocumentoAtual(), f.id());
    f.Confirmado();
    f.Termina(true, "");
    EXPECT_EQ(linha(1).estado, Estado::Confirmado);
    EXPECT_EQ(linha(1).aparelho, "LPT1");
    EXPECT_EQ(linha(1).endereco, "/dev/lp0");
    EXPECT_EQ(linha(1).digesto, "abc");
    EXPECT_EQ(linha(1).processo, a.processos.este);
  }
  EXPECT_EQ(DocumentoAtual(), 0);
  EXPECT_EQ(a.registros.commits, 2);
  {
    Folha f(&a.diario, &a, base(), false);
    f.Enviando([] { return Envio{"ImpChq", "cups", "d"}; });
    f.Entregue("ImpChq-5: saiu");
    f.Termina(true, "");
  }
  EXPECT_EQ(linha(2).estado, Estado::Entregue);
  EXPECT_EQ(linha(2).trabalho, "ImpChq-5: saiu");
  EXPECT_EQ(a.registros.commits, 4);
}

TEST_F(Folhas, OFimDaChamadaDecideOQueFicouACaminho) {
  struct Caso {
    int linha;
    bool enviou;
    bool ok;
    std::optional<Estado> esperado;  // nullopt: no row
  } casos[] = {
      {__LINE__, true, true, Estado::Entregue},
      {__LINE__, true, false, Estado::EmDuvida},
      {__LINE__, false, false, Estado::Falhou},  // nothing left: a row says why
      {__LINE__, false, true, std::nullopt},     // nothing to print (no device chosen)
  };
  for (const Caso& c : casos) {
    a.registros.linhas.clear();
    {
      Folha f(&a.diario, &a, base(), false);
      if (c.enviou) f.Enviando([] { return Envio{"COM1", "/dev/ttyS0", "x"}; });
      f.Termina(c.ok, "a porta caiu");
    }
    if (!c.esperado) {
      EXPECT_TRUE(a.registros.linhas.empty()) << "linha " << c.linha;
      continue;
    }
    ASSERT_EQ(a.registros.linhas.size(), 1u) << "linha " << c.linha;
    EXPECT_EQ(linha(1).estado, *c.esperado) << "linha " << c.linha;
    if (!c.ok) {
      EXPECT_EQ(linha(1).motivo, "a porta caiu") << "linha " << c.linha;
    }
  }
}

TEST_F(Folhas, SemOsRegistrosSoODocumentoSemChaveSegue) {
  a.registros.falha = true;
  {
    Folha f(&a.diario, &a, base(), false);
    EXPECT_NO_THROW(f.Enviando([] { return Envio{"LPT1", "/dev/lp0", "x"}; }));
    f.Termina(true, "");
  }
  EXPECT_EQ(a.avisos, std::vector<std::string>{"o disco do diário está cheio"});
  Documento comChave = base();
  comChave.chave = "k";
  Folha f(&a.diario, &a, comChave, true);
  try {
    f.Enviando([] { return Envio{"LPT1", "/dev/lp0", "x"}; });
    ADD_FAILURE() << "a document with a key went without its row";
  } catch (const quorvelt::Falha& e) {
    EXPECT_EQ(e.numero(), erro::kSemDiario);
    EXPECT_NE(e.descricao().find("o disco do diário está cheio"), std::string::npos);
  }
}

TEST(Inicia, LinhasDeProcessosMortosFicamEmDuvidaEAsVelhasSaem) {
  fakes::AcessoMemoria a;
  const std::int64_t agora = a.agora;
  auto poe = [&](std::int64_t pid, Estado e, std::int64_t quando) {
    Documento d = Linha(Tipo::Cheque, e, quando);
    d.processo = {"boot", pid, 1};
    a.registros.Insere(d);
  };
  poe(200, Estado::Enviando, agora - 1);                // died
  poe(300, Estado::Enviando, agora - 1);                // still running
  poe(100, Estado::Enviando, agora - 1);                // this very process
  poe(200, Estado::Confirmado, agora - 1);              // done: untouched
  poe(200, Estado::Entregue, agora - 91 * 24 * kHora);  // past the 90 days
  a.processos.vivos = {300};
  Regras r;
  EXPECT_EQ(a.diario.Inicia(r), 1u);
  ASSERT_EQ(a.registros.linhas.size(), 4u);
  EXPECT_EQ(a.registros.linhas[0].estado, Estado::EmDuvida);
  EXPECT_NE(a.registros.linhas[0].motivo.find("200"), std::string::npos);
  EXPECT_EQ(a.registros.linhas[1].estado, Estado::Enviando);
  EXPECT_EQ(a.registros.linhas[2].estado, Estado::Enviando);
  EXPECT_EQ(a.registros.linhas[3].estado, Estado::Confirmado);
}

TEST(Resolve, ARespostaDoOperador) {
  fakes::AcessoMemoria a;
  a.registros.Insere(Linha(Tipo::Cheque, Estado::EmDuvida, a.agora));
  a.registros.Insere(Linha(Tipo::Cheque, Estado::EmDuvida, a.agora));
  EXPECT_TRUE(a.diario.Resolve(1, true));
  EXPECT_TRUE(a.diario.Resolve(2, false));
  EXPECT_FALSE(a.diario.Resolve(3, true));
  EXPECT_EQ(a.registros.linhas[0].estado, Estado::Confirmado);
  EXPECT_EQ(a.registros.linhas[1].estado, Estado::Falhou);
}

TEST(Regras, DoArmazem) {
  fakes::FakeArmazem armazem;
  Regras r = RegrasDe(armazem);
  EXPECT_EQ(r.validadeHoras, 24);
  EXPECT_EQ(r.validadeChequeHoras, std::nullopt);
  EXPECT_FALSE(r.detalhes);
  EXPECT_FALSE(r.cheques);
  EXPECT_EQ(r.guardaDias, 90);
  armazem.valores = {{{"Diario", "Validade"}, " 48 "},
                     {{"Diario", "ValidadeCheque"}, "720"},
                     {{"Diario", "Detalhes"}, "S"},
                     {{"Diario", "Cheques"}, "s"},
                     {{"Diario", "Guarda"}, "0"}};
  r = RegrasDe(armazem);
  EXPECT_EQ(r.validadeHoras, 48);
  EXPECT_EQ(r.validadeChequeHoras, 720);
  EXPECT_TRUE(r.detalhes);
  EXPECT_TRUE(r.cheques);
  EXPECT_EQ(r.guardaDias, 0);  // kept for ever
  // A text that does not read keeps the default; "0" hours is "never expires".
  armazem.valores = {{{"Diario", "Validade"}, "um dia"},
                     {{"Diario", "Guarda"}, "-3"},
                     {{"Diario", "Cheques"}, "Sim"}};
  r = RegrasDe(armazem);
  EXPECT_EQ(r.validadeHoras, 24);
  EXPECT_EQ(r.guardaDias, 90);
  EXPECT_FALSE(r.cheques);
  armazem.valores = {{{"Diario", "Validade"}, "0"}};
  EXPECT_EQ(RegrasDe(armazem).validadeHoras, std::nullopt);
}

}  // namespace
}  // namespace quorvelt::diario
