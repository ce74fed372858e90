// Faults of the settings store file under the control's start-up and the dialog's save: a
// directory where the file should be, a file that cannot be changed, damaged contents, and two
// stations saving at once. (One key per process through the host is in ArmazemQt_test.)

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "adapters/ArmazemQt.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "tests/falhas/BancadaReal.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

// What start-up loaded.
struct Carregado {
  std::int16_t caixa, cheque, serial, cart;
  std::string comm, fla;
  bool operator==(const Carregado&) const = default;
};

Carregado Atual() {
  return {gParImpCaixa, gParImpCheque, gSerial, gImprCart, gComm, gFlaCaixinha};
}

void PrintTo(const Carregado& c, std::ostream* os) {
  *os << "{" << c.caixa << "," << c.cheque << "," << c.serial << "," << c.cart << ",\"" << c.comm
      << "\",\"" << c.fla << "\"}";
}

const Carregado kPadrao{1, 0, 0, 1, "9600,n,8,1", "S"};  // the operator answers Yes
const std::string kBom =
    "[Impressora]\nCaixinha=0\nCheque=1\nComm=\"4800,e,7,2\"\n[Salao]\nSerial=2\nFlaCaixinha=N\n"
    "[ImpCart]\nTipo=3\n";
const Carregado kDoBom{0, 1, 2, 3, "4800,e,7,2", "N"};

enum class Estrago { Diretorio, Imutavel, Lixo, Truncado, Nulos };

struct Caso {
  const char* nome;
  Estrago estrago;
  Carregado esperado;
  bool gravavel;  // a save can change the file
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class FalhaArmazem : public ::testing::TestWithParam<Caso> {};

// Start-up always works with what can be read; a save either lands or is a Falha that leaves
// the file as it was.
TEST_P(FalhaArmazem, InicioFuncionaESalvarFalhaSemEstragar) {
  const Caso& c = GetParam();
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  std::unique_ptr<falhas::Imutavel> imutavel;
  switch (c.estrago) {
    case Estrago::Diretorio:
      fs::create_directory(arquivo);
      break;
    case Estrago::Imutavel:
      fakes::GravaArquivo(arquivo, kBom);
      imutavel = std::make_unique<falhas::Imutavel>(arquivo);
      if (!imutavel->ok()) {
        GTEST_SKIP() << "o sistema de arquivos do teste não tem o atributo imutável (chattr +i)";
      }
      break;
    case Estrago::Lixo: {
      std::string lixo;
      for (int i = 0; i < 4096; ++i) lixo += static_cast<char>((i * 7919 + 13) % 256);
      fakes::GravaArquivo(arquivo, lixo);
      break;
    }
    case Estrago::Truncado:
      fakes::GravaArquivo(arquivo, kBom.substr(0, kBom.find("[Salao]") + 9));
      break;
    case Estrago::Nulos: {
      static const char kNulos[] = "[Impressora]\nCaixinha=\0\0\0\nCheque=1\n";
      fakes::GravaArquivo(arquivo, std::string(kNulos, sizeof kNulos - 1) + std::string(64, '\0'));
      break;
    }
  }
  const std::string antes = fs::is_regular_file(arquivo) ? fakes::LeArquivo(arquivo) : "";

  fakes::Bancada b;
  ArmazemQt armazem(arquivo);
  Plataforma p{armazem,  b.impressoras, b.paralela,   b.operador, b.eventos,
               b.cursor, b.relogio,     b.localidade, b.dialogo,  b.plataforma.NovaSerial};
  std::unique_ptr<ModPrint> controle;
  ASSERT_NO_THROW(controle.reset(new ModPrint(ModPrintInterno::Cria(p))));
  EXPECT_EQ(Atual(), c.esperado);
  EXPECT_TRUE(controle->mActive());
  EXPECT_EQ(controle->mSubImpCaixinha(), c.esperado.fla == "S");

  // The dialog's save.
  gComm = "19200,n,8,1";
  if (c.gravavel) {
    EXPECT_NO_THROW(GravaConfiguracao(armazem));
    ArmazemQt releitura(arquivo);
    EXPECT_EQ(releitura.Le("Impressora", "Comm", "?"), "19200,n,8,1");
    EXPECT_EQ(releitura.Le("Impressora", "Caixinha", "?"), std::to_string(c.esperado.caixa));
    EXPECT_EQ(releitura.Le("Salao", "FlaCaixinha", "?"), c.esperado.fla);
  } else {
    try {
      GravaConfiguracao(armazem);
      ADD_FAILURE() << "gravou num armazém que não pode mudar";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kArmazem);
      EXPECT_EQ(f.descricao(), erro::Mensagem(erro::kArmazem) + ": " + arquivo);
    }
    if (c.estrago == Estrago::Diretorio) {
      EXPECT_TRUE(fs::is_directory(arquivo));
    } else {
      EXPECT_EQ(fakes::LeArquivo(arquivo), antes);
    }
    // Nothing half-written is left beside it.
    for (const auto& e : fs::directory_iterator(d.path())) {
      const auto nome = e.path().filename().string();
      EXPECT_TRUE(nome == "quorvelt.ini" || nome == "quorvelt.ini.lock") << nome;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhaArmazem,
    ::testing::Values(Caso{"DiretorioNoLugarDoArquivo", Estrago::Diretorio, kPadrao, false},
                      Caso{"SomenteLeitura", Estrago::Imutavel, kDoBom, false},
                      Caso{"BytesSemSentido", Estrago::Lixo, kPadrao, true},
                      // Cut inside [Salao]: what came before it still counts.
                      Caso{"Truncado", Estrago::Truncado, {0, 1, 0, 1, "4800,e,7,2", "S"}, true},
                      // A type code of NULs is no number: its default stands in.
                      Caso{"Nulos", Estrago::Nulos, {1, 1, 0, 1, "9600,n,8,1", "S"}, true}),
    [](const auto& i) { return std::string(i.param.nome); });

// The seven keys of a dialog save, as two stations save them.
struct Salvamento {
  std::string fla, comm;
  std::int16_t serial, cheque, caixa, lista, cart;
};

std::map<std::string, std::string> Chaves(const Salvamento& s) {
  return {{"Salao/FlaCaixinha", s.fla},
          {"Salao/Serial", std::to_string(s.serial)},
          {"Impressora/Comm", s.comm},
          {"Impressora/Cheque", std::to_string(s.cheque)},
          {"Impressora/Caixinha", std::to_string(s.caixa)},
          {"Impressora/Lista de Cheque", std::to_string(s.lista)},
          {"ImpCart/Tipo", std::to_string(s.cart)}};
}

TEST(FalhaArmazemConcorrente, DuasEstacoesSalvandoOsSeteValoresAoMesmoTempo) {
  fakes::DirTemp d;
  const std::string arquivo = d / "quorvelt.ini";
  const Salvamento estacoes[] = {{"S", "9600,n,8,1", 1, 0, 0, 0, 0},
                                 {"N", "4800,e,7,2", 3, 1, 1, 2, 3}};
  constexpr int kVezes = 15;
  std::vector<pid_t> filhos;
  for (const auto& s : estacoes) {
    const pid_t pid = fork();
    if (pid == 0) {
      int r = 0;
      try {
        ArmazemQt a(arquivo);
        gFlaCaixinha = s.fla;
        gComm = s.comm;
        gSerial = s.serial;
        gParImpCheque = s.cheque;
        gParImpCaixa = s.caixa;
        gParImpLisCheque = s.lista;
        gImprCart = s.cart;
        for (int i = 0; i < kVezes; ++i) GravaConfiguracao(a);
      } catch (...) {
        r = 1;
      }
      _exit(r);
    }
    filhos.push_back(pid);
  }
  // A third station reads meanwhile: every key it finds holds one of the written texts.
  const auto a = Chaves(estacoes[0]), b = Chaves(estacoes[1]);
  std::vector<int> status(filhos.size(), -1);
  for (int vivos = 2; vivos > 0;) {
    ArmazemQt leitor(arquivo);
    for (const auto& [k, v] : leitor.Tudo()) {
      EXPECT_TRUE(a.count(k) && (v == a.at(k) || v == b.at(k))) << k << "=" << v;
    }
    vivos = 0;
    for (std::size_t i = 0; i < filhos.size(); ++i) {
      if (status[i] == -1 && waitpid(filhos[i], &status[i], WNOHANG) != filhos[i]) status[i] = -1;
      vivos += status[i] == -1;
    }
  }
  for (int st : status) EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  ArmazemQt fim(arquivo);
  const auto tudo = fim.Tudo();
  ASSERT_EQ(tudo.size(), 7u);
  for (const auto& [k, v] : tudo) {
    EXPECT_TRUE(a.count(k) && (v == a.at(k) || v == b.at(k))) << k << "=" << v;
  }
  for (const auto& e : fs::directory_iterator(d.path())) {
    const auto nome = e.path().filename().string();
    EXPECT_TRUE(nome == "quorvelt.ini" || nome == "quorvelt.ini.lock") << nome;
  }
}

}  // namespace
}  // namespace quorvelt
