#include "jobs/Cheque.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "tests/fakes/Fakes.h"
#include "text/Extenso.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

using fakes::Bancada;

std::string Estrelas(std::size_t n) {
  return std::string(n, '*');
}
std::string Brancos(std::size_t n) {
  return std::string(n, ' ');
}

// The serial check printer on COM2 at "9600,n,8,1".
Retrato NoCom2() {
  Retrato r;
  r.cheque = TipoCheque::Serial;
  r.comm = "9600,n,8,1";
  r.serial = 2;
  return r;
}

// The fake locale groups with "." and writes decimals after ","; the clock reads
// 24 December 2026, 09:05:07.
class Cheque : public ::testing::Test {
 protected:
  void SetUp() override { b.impressoras.nomes = {"Padrao", "ImpChq"}; }
  bool Imprime(const std::string& valor, const std::string& data = "20250105",
               const std::string& numero = "000123",
               const std::string& razao = "Salão Bela Vista Ltda") {
    return ImprimeCheque(b.plataforma, r, b.serial, valor, data, numero, razao);
  }
  Bancada b;
  Retrato r = NoCom2();
};

TEST(CampoValor, SeparadoresTrocados) {
  const Separadores brasil{".", ",", "/"}, eua{",", ".", "/"};
  struct Caso {
    const char* valor;
    std::string comBrasil, comEua;
  } casos[] = {
      {"1234.5", Brancos(8) + "(1,234.50)", Brancos(8) + "(1.234,50)"},
      {"1234,56", Brancos(8) + "(1,234.00)", Brancos(8) + "(1.234,00)"},
      {"sem numero", Brancos(12) + "(0.00)", Brancos(12) + "(0,00)"},
      {"2.675", Brancos(12) + "(2.68)", Brancos(12) + "(2,68)"},  // as the words: 68 centavos
      {"0.00495", Brancos(12) + "(0.01)", Brancos(12) + "(0,01)"},
      {"9999999999.99", "(9,999,999,999.99)", "(9.999.999.999,99)"},
      // Eleven integer digits widen the field rather than lose the closing parenthesis.
      {"12345678901.234", "(12,345,678,901.23)", "(12.345.678.901,23)"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(CampoValor(LeValor(c.valor), brasil), c.comBrasil) << c.valor;
    EXPECT_EQ(CampoValor(LeValor(c.valor), eua), c.comEua) << c.valor;
  }
}

TEST(DataBomPara, Calendario) {
  const std::pair<const char*, const char*> casos[] = {
      {"20250105", "05/01/25"}, {"20251301", "01/01/26"}, {"20250132", "01/02/25"},
      {"20250229", "01/03/25"}, {"20240229", "29/02/24"}, {"20250300", "28/02/25"},
      {"20250000", "30/11/24"}, {"20251232", "01/01/26"}, {"19991231", "31/12/99"},
      {"2025 1 5", "05/01/25"}, {"20252499", "09/03/27"}, {"00010101", "01/01/01"},
      {"99991231", "31/12/99"}, {"00001301", "01/01/01"},
  };
  for (const auto& [data, esperado] : casos) EXPECT_EQ(DataBomPara(data, "/"), esperado) << data;
  EXPECT_EQ(DataBomPara("20250105", "-"), "05-01-25");
  // Text that is no date, and dates that roll over out of the years 1 to 9999.
  for (const char* ruim : {"", "2025", "202501", "abcd0105", "2025ab05", "202501xx", "99991301",
                           "99991232", "-0010101", "00000101", "00010100", "0001-101"}) {
    try {
      DataBomPara(ruim, "/");
      ADD_FAILURE() << '"' << ruim << "\" aceito";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kDataInvalida) << ruim;
    }
  }
}

TEST(MensagemFalha, NumeroEmDezDigitos) {
  EXPECT_EQ(MensagemFalha(8012, ""), "Erro na impressão do cheque :0000008012");
  EXPECT_EQ(MensagemFalha(30001, "Valor negativo"),
            "Erro na impressão do cheque :0000030001\nValor negativo");
}

// The whole stream of one check, written out by hand.
TEST_F(Cheque, FluxoSerialByteAByte) {
  EXPECT_TRUE(Imprime("2345678.91", "20250105", "000123", "Salão Bela Vista Ltda"));
  const std::string esperado =
      std::string("\x1b@") +
      "\x1b"
      "3\x14" +
      "\x1b!\x01" +
      "\x1b"
      "C\x0e" +
      "\x1b"
      "c0\x04" +
      Brancos(68) + "    (2,345,678.91)" + "\n\n\n" +
      "\x1b"
      "3\x12" +
      "DOIS MILHOES, TREZENTOS E QUARENTA E CINCO MIL E SEISCENTOS E SETENTA E OITO REAIS E NO-\n" +
      "\n" + "VENTA E UM CENTAVOS " + Estrelas(53) + "\n" + "\n" + "Salão Bela Vista Ltda\n" +
      "\n" + Brancos(27) + "SAO PAULO" + Brancos(12) + "24" + Brancos(10) + "   DEZEMBRO    " +
      Brancos(10) + "26" + "\f";
  EXPECT_EQ(b.serial.recebido, esperado);
  ASSERT_EQ(b.serial.saidas.size(), 18u);  // the three line feeds are three writes
  EXPECT_EQ(b.serial.saidas[5].size(), 86u);
  EXPECT_EQ(b.serial.saidas[16].size(), 87u);
  for (int i : {6, 7, 8}) EXPECT_EQ(b.serial.saidas[static_cast<std::size_t>(i)], "\n");

  const std::vector<std::string> diario(b.diario.begin(), b.diario.begin() + 4);
  // The port is open and set before the operator is asked for the leaf.
  EXPECT_EQ(diario,
            (std::vector<std::string>{
                "serial Settings 9600,n,8,1", "serial CommPort 2", "serial PortOpen true",
                "Mensagem Coloque o cheque na impressora, e após a impressão, pressione OK"}));
  EXPECT_EQ(b.diario[b.diario.size() - 2], "serial PortOpen false");
  EXPECT_EQ(b.diario.back(), "MousePointer padrao");
  EXPECT_TRUE(b.impressoras.chamadas.empty());
}

TEST_F(Cheque, SerialComValorDeOnzeDigitosTerminaNaMesmaColuna) {
  EXPECT_TRUE(Imprime("99999999999.99"));
  ASSERT_EQ(b.serial.saidas.size(), 18u);
  EXPECT_EQ(b.serial.saidas[5], Brancos(67) + "(99,999,999,999.99)");
}

// A payee cannot send a printer command; accents and case stay.
TEST_F(Cheque, FavorecidoSemCaracteresDeControle) {
  const std::string razao = "Sal\x1b@ão\r\nBela\x7f Ltda\t";
  EXPECT_TRUE(Imprime("10", "20250105", "1", razao));
  ASSERT_EQ(b.serial.saidas.size(), 18u);
  EXPECT_EQ(b.serial.saidas[14], "Sal@ãoBela Ltda\n");
  r.cheque = TipoCheque::ImpChq;
  EXPECT_TRUE(Imprime("10", "20250105", "1", razao));
  ASSERT_EQ(b.impressoras.documentos.size(), 1u);
  EXPECT_EQ(b.impressoras.documentos[0].linhas[3], "Sal@ãoBela Ltda");
}

TEST_F(Cheque, PaginaChamadaAChamada) {
  r.cheque = TipoCheque::ImpChq;
  EXPECT_TRUE(Imprime("2345678.91", "20250105", "000123"));
  const std::vector<std::string> esperado{
      "DeviceName",
      "Printers",
      "Printer ImpChq",
      "ScaleMode 7",
      "FontName Arial",
      "FontSize 9",
      "Mensagem Coloque o cheque numero [000123] impressora, e pressione OK",
      "FontSize 14",
      "CurrentY 0.2",
      "CurrentX 11",
      "Print \"    (2,345,678.91)\"",
      "FontSize 9",
      "CurrentY 1",
      "CurrentX 2",
      "Print \"DOIS MILHOES, TREZENTOS E QUARENTA E CINCO MIL E SEISCENTOS \"",
      "CurrentY 1.6",
      "CurrentX 0.5",
      "Print \"E SETENTA E OITO REAIS E NOVENTA E UM CENTAVOS " + Estrelas(26) + "\"",
      "CurrentY 2.2",
      "CurrentX 0.5",
      "Print \"Salão Bela Vista Ltda\"",
      "CurrentY 2.9",
      "CurrentX 7.5",
      "Print \"SAO PAULO\"",
      "CurrentY 2.9",
      "CurrentX 10.9",
      "Print \"24\"",
      "CurrentY 2.9",
      "CurrentX 12",
      "Print \"   DEZEMBRO    \"",
      "CurrentY 5.5",
      "CurrentX 11.5",
      "Print \"BOM P/: 05/01/25\"",
      "EndDoc",
      "Printers",
      "Printer Padrao",
      "MousePointer padrao",
  };
  EXPECT_EQ(b.diario, esperado);
  ASSERT_EQ(b.impressoras.documentos.size(), 1u);
  EXPECT_EQ(b.impressoras.documentos[0].impressora, "ImpChq");
  EXPECT_EQ(b.impressoras.atual, 0u);
  EXPECT_TRUE(b.serial.chamadas.empty());
}

TEST_F(Cheque, BomParaSoEmOutroDia) {
  r.cheque = TipoCheque::ImpChq;
  struct Caso {
    const char* data;
    const char* separador;
    std::vector<std::string> ultimas;  // the lines after the month
  } casos[] = {
      {"20261224", "/", {}},
      {"20250105", "/", {"BOM P/: 05/01/25"}},
      {"20250105", ".", {"BOM P/: 05.01.25"}},
      {"20261301", "/", {"BOM P/: 01/01/27"}},
  };
  for (const auto& c : casos) {
    b.impressoras.documentos.clear();
    b.localidade.data = c.separador;
    EXPECT_TRUE(Imprime("100", c.data)) << c.data;
    ASSERT_EQ(b.impressoras.documentos.size(), 1u) << c.data;
    const auto& linhas = b.impressoras.documentos[0].linhas;
    ASSERT_GE(linhas.size(), 7u);
    EXPECT_EQ(linhas[1], "CEM REAIS " + Estrelas(51));
    EXPECT_EQ(std::vector<std::string>(linhas.begin() + 7, linhas.end()), c.ultimas) << c.data;
  }
}

// The serial printer always carries today's date and never a good-for line.
TEST_F(Cheque, SerialIgnoraDataDoHost) {
  EXPECT_TRUE(Imprime("100", ""));
  EXPECT_TRUE(Imprime("100", "lixo"));
  EXPECT_EQ(b.serial.saidas.size(), 36u);
  EXPECT_EQ(b.serial.recebido.find("BOM"), std::string::npos);
}

// A queue that cannot print fails the check before the operator is told to insert the leaf:
// no prompt, no page begun, the counter's printer current again.
TEST_F(Cheque, ImpChqQueNaoImprimeFalhaAntesDePedirOCheque) {
  r.cheque = TipoCheque::ImpChq;
  for (const Condicao c : {Condicao::Parada, Condicao::NaoAceita, Condicao::Desligada}) {
    SCOPED_TRACE(static_cast<int>(c));
    b.diario.clear();
    b.operador.textos.clear();
    b.impressoras.atual = 0;
    Leitura l;
    l.fonte = Fonte::Servidor;
    l.condicoes = {c};
    b.impressoras.estados["ImpChq"] = l;
    erro::Limpa();
    EXPECT_FALSE(Imprime("100"));
    EXPECT_EQ(erro::Ultimo().numero, erro::kNaoPronta);
    EXPECT_THAT(erro::Ultimo().texto, ::testing::HasSubstr("ImpChq"));
    for (const auto& t : b.operador.textos)
      EXPECT_EQ(t.find("Coloque o cheque"), std::string::npos);
    EXPECT_TRUE(b.impressoras.documentos.empty());
    EXPECT_FALSE(b.impressoras.temAberto);
    EXPECT_EQ(b.impressoras.atual, 0u);
  }
  // A notice only (paper near its end) lets the check go.
  Leitura pouco;
  pouco.fonte = Fonte::Servidor;
  pouco.condicoes = {Condicao::PoucoPapel};
  b.impressoras.estados["ImpChq"] = pouco;
  EXPECT_TRUE(Imprime("100"));
  EXPECT_EQ(b.impressoras.documentos.size(), 1u);
}

TEST_F(Cheque, ImpChqAusente) {
  r.cheque = TipoCheque::ImpChq;
  for (const auto& nomes : {std::vector<std::string>{"Padrao", "impchq", "IMPCHQ"},
                            std::vector<std::string>{"Padrao"}}) {
    b.diario.clear();
    b.impressoras.nomes = nomes;
    b.impressoras.atual = 0;
    EXPECT_TRUE(Imprime("100"));
    EXPECT_EQ(b.diario, (std::vector<std::string>{
                            "DeviceName", "Printers",
                            "Mensagem Nao existe uma impressora com o nome \"ImpChq\" Configurado",
                            "Printers", "Printer Padrao", "MousePointer padrao"}));
    EXPECT_TRUE(b.impressoras.documentos.empty());
  }
}

TEST_F(Cheque, TipoForaDaFaixaNaoFazNada) {
  for (std::int16_t tipo : {2, 7, -1, 32767, -32768}) {
    b.diario.clear();
    r.cheque = static_cast<TipoCheque>(tipo);
    EXPECT_TRUE(Imprime("-5")) << tipo;  // not even the amount is looked at
    EXPECT_EQ(b.diario, std::vector<std::string>{"MousePointer padrao"}) << tipo;
  }
}

// Refused before the operator is asked for a check, on both devices: no device call at all.
TEST_F(Cheque, ValorOuDataRecusadosAntesDoAviso) {
  struct Caso {
    TipoCheque tipo;
    const char* valor;
    const char* data;
    std::string mensagem;
  } casos[] = {
      {TipoCheque::Serial, "-5", "",
       MensagemFalha(erro::kValorNegativo, erro::Mensagem(erro::kValorNegativo))},
      {TipoCheque::ImpChq, "-0.001", "20250105",
       MensagemFalha(erro::kValorNegativo, erro::Mensagem(erro::kValorNegativo))},
      {TipoCheque::Serial, "100000000000", "",
       MensagemFalha(erro::kValorGrande, erro::Mensagem(erro::kValorGrande))},
      {TipoCheque::ImpChq, "99999999999.995", "20250105",
       MensagemFalha(erro::kValorGrande, erro::Mensagem(erro::kValorGrande))},
      {TipoCheque::ImpChq, "100", "",
       "Erro na impressão do cheque :0000030003\nData inválida: \"\" (esperado aaaammdd)"},
      {TipoCheque::ImpChq, "100", "2025ab05",
       "Erro na impressão do cheque :0000030003\nData inválida: \"2025ab05\" (esperado aaaammdd)"},
      {TipoCheque::ImpChq, "100", "99991301",
       "Erro na impressão do cheque :0000030003\nData inválida: \"99991301\" (fora dos anos 1 a "
       "9999)"},
      {TipoCheque::ImpChq, "100", "-0010101",
       "Erro na impressão do cheque :0000030003\nData inválida: \"-0010101\" (fora dos anos 1 a "
       "9999)"},
  };
  for (const auto& c : casos) {
    b.diario.clear();
    r.cheque = c.tipo;
    EXPECT_FALSE(Imprime(c.valor, c.data)) << c.valor;
    EXPECT_EQ(b.diario, (std::vector<std::string>{"Mensagem " + c.mensagem, "MousePointer padrao"}))
        << c.valor;
  }
  EXPECT_EQ(b.impressoras.atual, 0u);
  EXPECT_TRUE(b.impressoras.documentos.empty());
}

// A text the reading does not take whole is an amount the host never meant ("12,50" would be a
// check of R$ 12,00): refused on both devices before the operator is asked for a leaf, with the
// text quoted and the decimal point named; no device call at all.
TEST_F(Cheque, ValorQueNaoEhNumeroRecusadoAntesDoAviso) {
  const std::string dica =
      "\" não é um número (o separador decimal é o ponto, sem separador de milhar: 1234.56)";
  const std::pair<const char*, const char*> casos[] = {
      {"12,50", "12,50"}, {"1.234,56", "1.234,56"},
      {"1e3", "1e3"},     {"0x10", "0x10"},
      {"abc", "abc"},     {"", ""},
      {"   ", "   "},     {"12.50 reais", "12.50 reais"},
      {"R$ 12", "R$ 12"}, {"1\x1b@", "1?@"},
      {"-", "-"},         {"12.5.1", "12.5.1"},
  };
  for (const TipoCheque tipo : {TipoCheque::Serial, TipoCheque::ImpChq}) {
    r.cheque = tipo;
    for (const auto& [valor, citado] : casos) {
      b.diario.clear();
      EXPECT_FALSE(Imprime(valor)) << valor;
      EXPECT_EQ(b.diario,
                (std::vector<std::string>{
                    "Mensagem " + MensagemFalha(erro::kValorIlegivel,
                                                std::string("O valor \"") + citado + dica),
                    "MousePointer padrao"}))
          << valor;
      EXPECT_EQ(erro::Ultimo().numero, erro::kValorIlegivel) << valor;
    }
  }
  EXPECT_TRUE(b.serial.saidas.empty());
  EXPECT_TRUE(b.impressoras.documentos.empty());
  EXPECT_EQ(b.impressoras.atual, 0u);
}

// What the reading takes whole keeps the amount it always had.
TEST_F(Cheque, ValorLidoInteiroSaiComoSempre) {
  const std::pair<const char*, const char*> casos[] = {
      {"1234.56", "(1,234.56)"}, {" 12.5 ", "(12.50)"}, {"1 000", "(1,000.00)"},
      {"\t7\n", "(7.00)"},       {"+5", "(5.00)"},      {".5", "(0.50)"},
      {"5.", "(5.00)"},          {"2.675", "(2.68)"},   {"-0", "(0.00)"},
  };
  for (const auto& [valor, campo] : casos) {
    b.serial.saidas.clear();
    ASSERT_TRUE(Imprime(valor)) << valor;
    ASSERT_EQ(b.serial.saidas.size(), 18u) << valor;
    EXPECT_EQ(utf8::SemBrancos(b.serial.saidas[5]), campo) << valor;
    EXPECT_EQ(b.serial.saidas[5], Brancos(68) + CampoValor(LeValor(valor), Separadores{})) << valor;
  }
}

TEST_F(Cheque, ZeroSaiSoComEstrelas) {
  EXPECT_TRUE(Imprime("0"));
  ASSERT_EQ(b.serial.saidas.size(), 18u);
  EXPECT_EQ(b.serial.saidas[5], Brancos(68) + Brancos(12) + "(0.00)");
  EXPECT_EQ(b.serial.saidas[10], " " + Estrelas(87) + "\n");
  EXPECT_EQ(b.serial.saidas[12], " " + Estrelas(72) + "\n");
}

// A port that cannot be set up or opened is told before the operator is asked for a leaf: the
// only box is the failure's, and nothing is written.
TEST_F(Cheque, SerialQueNaoAbreFalhaAntesDoAviso) {
  struct Caso {
    const char* nome;
    const char* falharEm;
    std::set<int> existentes;
    std::int16_t serial;
    std::string mensagem;
  } casos[] = {
      {"PortaAusente",
       "",
       {1},
       2,
       MensagemFalha(erro::kPortaInexistente, erro::Mensagem(erro::kPortaInexistente))},
      {"ConfiguracaoRecusada",
       "serial Settings",
       {2},
       2,
       MensagemFalha(482, "falha simulada em serial Settings 9600,n,8,1")},
      {"NenhumaPortaEscolhida", "", {2}, 0, ""},
  };
  for (const auto& c : casos) {
    Bancada nova;
    nova.serial.existentes = c.existentes;
    nova.serial.falharEm = c.falharEm;
    Retrato rr = r;
    rr.serial = c.serial;
    EXPECT_FALSE(ImprimeCheque(nova.plataforma, rr, nova.serial, "10", "", "1", "X")) << c.nome;
    ASSERT_EQ(nova.operador.textos.size(), 1u) << c.nome;
    EXPECT_EQ(nova.operador.textos[0].rfind("Erro na impressão do cheque :", 0), 0u) << c.nome;
    if (!c.mensagem.empty()) {
      EXPECT_EQ(nova.operador.textos[0], c.mensagem) << c.nome;
    }
    EXPECT_TRUE(nova.serial.saidas.empty()) << c.nome;
    EXPECT_FALSE(nova.serial.aberta) << c.nome;
  }
}

// While the operator's box is up the port is held: a check asked for in the meantime (a click
// of the host's window) finds it in use and fails on its own, and the check that asked for the
// leaf still goes out whole on the port it kept open.
TEST_F(Cheque, PortaFicaComOChequeEnquantoOAvisoEstaNaTela) {
  bool aberta = false;
  bool aninhada = true;
  int vez = 0;
  b.operador.aoMostrar = [&](const std::string& texto) {
    if (texto.rfind("Coloque o cheque", 0) != 0 || vez++ > 0) return;
    aberta = b.serial.aberta;
    aninhada = Imprime("5");
  };
  EXPECT_TRUE(Imprime("10"));
  EXPECT_TRUE(aberta);
  EXPECT_FALSE(aninhada);
  ASSERT_EQ(b.operador.textos.size(), 2u);
  EXPECT_EQ(b.operador.textos[1].rfind("Erro na impressão do cheque :0000008005", 0), 0u)
      << b.operador.textos[1];
  ASSERT_EQ(b.serial.saidas.size(), 18u);
  EXPECT_NE(b.serial.saidas[5].find("(10.00)"), std::string::npos) << b.serial.saidas[5];
  EXPECT_FALSE(b.serial.aberta);
}

// A failure on the serial side shows its real number and leaves the port closed.
TEST_F(Cheque, FalhaNaSerial) {
  struct Caso {
    const char* falharEm;  // call that fails ("" for none)
    std::set<int> existentes;
    int numero;
    std::string descricao;
  } casos[] = {
      {"", {1}, erro::kPortaInexistente, erro::Mensagem(erro::kPortaInexistente)},
      {"serial Settings", {2}, 482, "falha simulada em serial Settings 9600,n,8,1"},
      {"serial Output <1B>3<12>", {2}, 482, "falha simulada em serial Output <1B>3<12>"},
  };
  for (const auto& c : casos) {
    Bancada nova;
    nova.serial.existentes = c.existentes;
    nova.serial.falharEm = c.falharEm;
    EXPECT_FALSE(ImprimeCheque(nova.plataforma, r, nova.serial, "10", "", "1", "X")) << c.falharEm;
    EXPECT_FALSE(nova.serial.aberta);
    ASSERT_GE(nova.diario.size(), 2u);
    EXPECT_EQ(nova.diario[nova.diario.size() - 2],
              "Mensagem " + MensagemFalha(c.numero, c.descricao));
    EXPECT_EQ(nova.diario.back(), "MousePointer padrao");
  }
  // A write that fails midway: the pieces before it went out, then the port was closed.
  Bancada nova;
  nova.serial.falharEm = "serial Output <1B>3<12>";
  ImprimeCheque(nova.plataforma, r, nova.serial, "10", "", "1", "X");
  EXPECT_EQ(nova.serial.saidas.size(), 9u);  // the pieces up to the failing one
  EXPECT_EQ(nova.diario[nova.diario.size() - 3], "serial PortOpen false");
}

// A failure on the page discards the half page and puts the previous printer back before the
// operator reads the message.
TEST_F(Cheque, FalhaNaPaginaNaoDeixaRastro) {
  r.cheque = TipoCheque::ImpChq;
  for (const char* falharEm : {"Print \"CEM", "EndDoc", "FontName"}) {
    Bancada nova;
    nova.impressoras.nomes = {"Padrao", "ImpChq"};
    nova.impressoras.falharEm = falharEm;
    EXPECT_FALSE(ImprimeCheque(nova.plataforma, r, nova.serial, "100", "20250105", "1", "X"))
        << falharEm;
    EXPECT_TRUE(nova.impressoras.documentos.empty()) << falharEm;
    EXPECT_FALSE(nova.impressoras.temAberto) << falharEm;
    EXPECT_EQ(nova.impressoras.atual, 0u) << falharEm;
    const auto n = nova.diario.size();
    ASSERT_GE(n, 5u);
    EXPECT_EQ(std::vector<std::string>(nova.diario.end() - 5, nova.diario.end() - 2),
              (std::vector<std::string>{"KillDoc", "Printers", "Printer Padrao"}))
        << falharEm;
    EXPECT_EQ(nova.diario[n - 2].rfind("Mensagem Erro na impressão do cheque :0000000482\n", 0), 0u)
        << nova.diario[n - 2];
    EXPECT_EQ(nova.diario.back(), "MousePointer padrao");
  }
  // The next check starts clean and prints whole.
  Bancada nova;
  nova.impressoras.nomes = {"Padrao", "ImpChq"};
  nova.impressoras.falharEm = "Print \"CEM";
  EXPECT_FALSE(ImprimeCheque(nova.plataforma, r, nova.serial, "100", "20250105", "1", "X"));
  EXPECT_TRUE(ImprimeCheque(nova.plataforma, r, nova.serial, "100", "20250105", "1", "X"));
  ASSERT_EQ(nova.impressoras.documentos.size(), 1u);
  EXPECT_EQ(nova.impressoras.documentos[0].linhas.size(), 8u);
  EXPECT_EQ(nova.impressoras.descartados, 1);
}

}  // namespace
}  // namespace quorvelt
