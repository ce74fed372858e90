// The salon's print server and its workstations, as two and more private cupsd: a workstation
// whose queues forward to the server's, and several workstation processes printing at once on
// one server. Every document lands on the server whole, in one piece, and none is lost.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "jobs/Carteirinha.h"
#include "jobs/LinhasCaixinha.h"
#include "tests/adapters/Impressoras.h"
#include "tests/cups/CupsdPrivado.h"
#include "tests/fakes/Processo.h"
#include "tests/falhas/BancadaReal.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

// One private cupsd of the script, stopped by its process id.
class Instancia {
 public:
  explicit Instancia(const std::string& args) : vars_(teste::IniciaCupsdPrivado(args)) {}
  ~Instancia() {
    const std::string pid = Var("QUORVELT_TEST_CUPSD_PID");
    if (!pid.empty()) teste::Encerra(std::stoi(pid));
    if (!Var("QUORVELT_TEST_CUPS_DIR").empty()) teste::RemovePasta(Var("QUORVELT_TEST_CUPS_DIR"));
  }
  Instancia(const Instancia&) = delete;
  Instancia& operator=(const Instancia&) = delete;

  std::string Var(const std::string& nome) const {
    const auto i = vars_.find(nome);
    return i == vars_.end() ? std::string() : i->second;
  }
  bool ok() const { return !Var("QUORVELT_TEST_CUPS_SERVER").empty(); }
  std::string socket() const { return Var("QUORVELT_TEST_CUPS_SERVER"); }
  std::string tcp() const { return "127.0.0.1:" + Var("QUORVELT_TEST_CUPS_PORTA"); }

  // The captured jobs of a queue, oldest first, once `n` are there (forwarding takes seconds).
  std::vector<std::string> Capturados(const std::string& fila, std::size_t n) const {
    const fs::path dir = Var("QUORVELT_TEST_CUPS_CAPTURA");
    std::vector<std::pair<int, fs::path>> achados;
    teste::Espera([&] {
      achados.clear();
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string nome = e.path().filename().string();
        if (nome.rfind(fila + "-", 0) == 0 && nome.ends_with(".bin"))
          achados.emplace_back(std::stoi(nome.substr(fila.size() + 1)), e.path());
      }
      return achados.size() >= n;
    });
    std::sort(achados.begin(), achados.end());
    std::vector<std::string> r;
    for (const auto& [numero, p] : achados) r.push_back(teste::LeArquivo(p));
    return r;
  }

 private:
  std::map<std::string, std::string> vars_;
};

bool SemCupsd() {
  return std::system("command -v cupsd >/dev/null 2>&1") != 0 || geteuid() != 0;
}

// Lines as a raw queue receives them: Windows-1252, each ended by CR LF.
std::string Bruto(const std::vector<std::string>& linhas) {
  std::string r;
  for (const auto& l : linhas) r += utf8::ParaCp1252(l) + "\r\n";
  return r;
}

bool PdfInteiro(const std::string& bytes) {
  return bytes.rfind("%PDF-", 0) == 0 &&
         bytes.find("%%EOF", bytes.size() > 8 ? bytes.size() - 8 : 0) != std::string::npos;
}

// How often a name stands in raw bytes as a whole (not followed by another digit).
std::size_t Conta(const std::string& bytes, const std::string& nome) {
  const std::string n = utf8::ParaCp1252(nome);
  std::size_t r = 0;
  for (auto p = bytes.find(n); p != std::string::npos; p = bytes.find(n, p + 1)) {
    const std::size_t fim = p + n.size();
    r += fim >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[fim]));
  }
  return r;
}

const TextosCaixinha kSlip{"Salão Bela", "123", "12.5", "Ana"};

TEST(ServidorEstacao, FilasDaEstacaoLevamCadaDocumentoInteiroAoServidor) {
  if (SemCupsd()) GTEST_SKIP() << "sem cupsd, ou sem root para os cupsd próprios do teste";
  Instancia servidor("servidor");
  ASSERT_TRUE(servidor.ok()) << "o cupsd do servidor não iniciou";
  Instancia estacao("estacao " + servidor.Var("QUORVELT_TEST_CUPS_PORTA"));
  ASSERT_TRUE(estacao.ok()) << "o cupsd da estação não iniciou";
  teste::UsaServidor(estacao.socket());

  // The card workstation: the label printer is its default, checks and slips on the server's.
  falhas::BancadaReal b{
      {"Impressora/Cheque", "1"}, {"Impressora/Caixinha", "1"}, {"ImpCart/Tipo", "0"}};
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  EXPECT_TRUE(controle.mSubImprimeCarteirinha("000123", "Ana Maria"));
  EXPECT_TRUE(controle.mSubImprimeCheque("1234.56", "20250105", "7", "Salão Bela"));
  ASSERT_TRUE(controle.mSubImpCaixinha_inicia());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(controle.mSubImpCaixinha_print(kSlip.vNomeSalao, kSlip.vCodDempio, kSlip.vValor,
                                               kSlip.vProf));
  }
  ASSERT_TRUE(controle.mSubImpCaixinha_finaliza());

  const auto cartoes = servidor.Capturados("Etiqueta", 1);
  ASSERT_EQ(cartoes.size(), 1u);
  EXPECT_EQ(fakes::Visivel(cartoes[0]),
            fakes::Visivel(Bruto(LinhasPplb(false, "000123", "Ana Maria"))));

  const auto linhas = LinhasCaixinha(ModeloEpson(), kSlip, Carimbo(b.relogio, b.localidade));
  std::vector<std::string> lote;
  for (int i = 0; i < 2; ++i) lote.insert(lote.end(), linhas.value().begin(), linhas.value().end());
  lote.insert(lote.end(), 10, "");
  const auto lotes = servidor.Capturados("ImpCheque", 1);
  ASSERT_EQ(lotes.size(), 1u);
  EXPECT_EQ(fakes::Visivel(lotes[0]), fakes::Visivel(Bruto(lote)));

  const auto cheques = servidor.Capturados("ImpChq", 1);
  ASSERT_EQ(cheques.size(), 1u);
  ASSERT_TRUE(PdfInteiro(cheques[0]));
  teste::PastaTemp t;
  teste::GravaArquivo(t.p / "cheque.pdf", cheques[0]);
  std::string texto;
  for (const auto& p : teste::Palavras(t.p / "cheque.pdf")) texto += p.texto + " ";
  EXPECT_NE(texto.find("Salão Bela"), std::string::npos) << texto;
  // The workstation keeps nothing: every job goes on.
  std::string pendentes;
  teste::Espera(
      [&] {
        pendentes = teste::Saida("lpstat -h '" + estacao.socket() + "' -o");
        return pendentes.empty();
      },
      std::chrono::seconds(30));
  EXPECT_EQ(pendentes, "");
}

// Several workstations, each a process with its own store, print at once on one server: slips,
// checks and cards mixed. Each document arrives whole and alone, none is lost.
TEST(ServidorEstacao, VariasEstacoesAoMesmoTempoNenhumDocumentoPerdidoNemMisturado) {
  if (SemCupsd()) GTEST_SKIP() << "sem cupsd, ou sem root para os cupsd próprios do teste";
  Instancia servidor("servidor");
  ASSERT_TRUE(servidor.ok()) << "o cupsd do servidor não iniciou";
  constexpr int kPorTipo = 4;
  constexpr int kSlips = 3;

  struct Estacao {
    fakes::DirTemp dir;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    fakes::Saida saida;
  };
  std::vector<std::unique_ptr<Estacao>> estacoes;
  for (int i = 0; i < 3 * kPorTipo; ++i) {
    auto e = std::make_unique<Estacao>();
    e->env = {{"QUORVELT_CONFIG", e->dir / "q.ini"},
              {"CUPS_SERVER", servidor.tcp()},
              {"DISPLAY", ""},
              {"WAYLAND_DISPLAY", ""},
              {"LPDEST", ""},
              {"PRINTER", ""}};
    for (const auto& [secao, chave, valor] :
         {std::tuple{"Salao", "FlaCaixinha", "S"}, std::tuple{"Impressora", "Caixinha", "1"},
          std::tuple{"Impressora", "Cheque", "1"}, std::tuple{"ImpCart", "Tipo", "0"}}) {
      ASSERT_EQ(fakes::Modprint({"config", secao, chave, valor}, e->env).status, 0);
    }
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0:
        e->args = {"caixinha"};
        for (int s = 0; s < kSlips; ++s) {
          for (const auto& a : {"Salão " + n, std::to_string(s), std::string("10"), "Prof " + n})
            e->args.push_back(a);
        }
        break;
      case 1:
        e->args = {"cheque", "1" + n + ".50", "20250105", n, "Favorecido " + n};
        break;
      default:
        // The card workstation's default printer is the label printer.
        e->env["PRINTER"] = "Etiqueta";
        e->args = {"carteirinha", "0000" + n, "Membro " + n};
        break;
    }
    estacoes.push_back(std::move(e));
  }
  std::vector<std::thread> ts;
  for (auto& e : estacoes) {
    ts.emplace_back([&e] { e->saida = fakes::Modprint(e->args, e->env); });
  }
  for (auto& t : ts) t.join();
  for (const auto& e : estacoes) {
    EXPECT_EQ(e->saida.status, 0) << e->args[0] << ": " << e->saida.out << e->saida.err;
  }

  // Cards: exactly the labels sent, one each.
  std::vector<std::string> esperados, cartoes;
  for (int i = 2; i < 3 * kPorTipo; i += 3) {
    esperados.push_back(
        Bruto(LinhasPplb(false, "0000" + std::to_string(i), "Membro " + std::to_string(i))));
  }
  for (const auto& c : servidor.Capturados("Etiqueta", kPorTipo)) cartoes.push_back(c);
  std::sort(esperados.begin(), esperados.end());
  std::sort(cartoes.begin(), cartoes.end());
  EXPECT_EQ(cartoes, esperados);

  // Slips: each batch is its own three slips of one workstation, then the feed to the tear bar.
  const auto lotes = servidor.Capturados("ImpCheque", kPorTipo);
  ASSERT_EQ(lotes.size(), static_cast<std::size_t>(kPorTipo));
  std::vector<int> de;
  for (const auto& l : lotes) {
    std::string avanco;
    for (int i = 0; i < 10; ++i) avanco += "\r\n";
    ASSERT_TRUE(l.ends_with(avanco)) << fakes::Visivel(l);
    const std::string slips = l.substr(0, l.size() - avanco.size());
    int dona = -1;
    for (int i = 0; i < 3 * kPorTipo; i += 3) {
      if (Conta(slips, "Prof " + std::to_string(i)) > 0) {
        EXPECT_EQ(dona, -1) << "dois lotes num só documento:\n" << fakes::Visivel(l);
        dona = i;
      }
    }
    de.push_back(dona);
    EXPECT_EQ(Conta(slips, "Salão " + std::to_string(dona)), static_cast<std::size_t>(kSlips))
        << fakes::Visivel(l);
  }
  std::sort(de.begin(), de.end());
  EXPECT_EQ(de, (std::vector<int>{0, 3, 6, 9}));

  // Checks: one whole page each.
  const auto cheques = servidor.Capturados("ImpChq", kPorTipo);
  ASSERT_EQ(cheques.size(), static_cast<std::size_t>(kPorTipo));
  for (const auto& c : cheques) EXPECT_TRUE(PdfInteiro(c));
  EXPECT_EQ(teste::Saida("lpstat -h '" + servidor.socket() + "' -o"), "");
}

}  // namespace
}  // namespace quorvelt
