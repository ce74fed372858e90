// modprint caixinha with no terminal: argument groups and the exit status of each way out.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "jobs/LinhasCaixinha.h"
#include "text/Utf8.h"

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::Modprint;

class VerboCaixinha : public ::testing::Test {
 protected:
  // A store that has already been asked the tip-slip question, on device `aparelho`, with no
  // printer installed.
  void Prepara(const char* aparelho) {
    std::filesystem::create_directory(dir / "impressoras");
    for (const auto& [secao, chave, valor] :
         {std::tuple{"Salao", "FlaCaixinha", "S"}, std::tuple{"Impressora", "Caixinha", aparelho},
          std::tuple{"Sistema", "Impressoras", ""}}) {
      const std::string v = *valor ? valor : dir / "impressoras";
      // By hand: `config` refuses a device code outside the list, which a test stores.
      fakes::GravaAMao(ini, secao, chave, v);
    }
  }

  DirTemp dir;
  std::string ini = dir / "q.ini";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", ini}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(VerboCaixinha, ArgumentosForaDeGruposDeQuatro) {
  const std::vector<std::vector<std::string>> casos{
      {}, {"Salao", "1", "2"}, {"Salao", "1", "2", "Ana", "Outro"}, {"a", "b", "c", "d", "e", "f"}};
  for (const auto& resto : casos) {
    std::vector<std::string> args{"caixinha"};
    args.insert(args.end(), resto.begin(), resto.end());
    const auto s = Modprint(args, env);
    EXPECT_EQ(s.status, 2) << resto.size();
    EXPECT_NE(s.err.find("uso: modprint caixinha SALAO CODIGO VALOR PROF"), std::string::npos)
        << s.err;
  }
  EXPECT_FALSE(std::filesystem::exists(ini)) << "a usage error creates no control";
}

TEST_F(VerboCaixinha, InicioFalsoParaLogo) {
  // Device 2 prints nothing and its begin answers False, with no message: the program says why.
  Prepara("2");
  const auto s = Modprint({"caixinha", "Salao", "1", "2", "Ana"}, env);
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.err,
            "modprint caixinha: mSubImpCaixinha_inicia devolveu False: Nenhum aparelho escolhido "
            "para este documento: nada foi impresso (Impressora/Caixinha = 2) (erro 30006)\n");

  // No "ImpCheque": the message once, and the batch stops there.
  Prepara("1");
  const auto e = Modprint({"caixinha", "Salao", "1", "2", "Ana", "Salao", "1", "3", "Bia"}, env);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err,
            "Não existe uma impressora chamado \"ImpCheque\" Configurado\n"
            "modprint caixinha: mSubImpCaixinha_inicia devolveu False: Não existe uma impressora "
            "chamado \"ImpCheque\" Configurado (erro 482)\n");
}

TEST_F(VerboCaixinha, LoteSerialSemPortaEscolhidaDaFalso) {
  Prepara("0");
  ASSERT_EQ(Modprint({"config", "Salao", "Serial", "-1"}, env).status, 0);
  const auto s = Modprint({"caixinha", "Salao", "1", "2", "Ana"}, env);
  EXPECT_EQ(s.status, 1);
}

// Splits a raw printer's file into its lines; every line must end with CR LF.
std::vector<std::string> Linhas(const std::string& bytes) {
  std::vector<std::string> r;
  std::size_t i = 0;
  for (std::size_t k; (k = bytes.find("\r\n", i)) != std::string::npos; i = k + 2)
    r.push_back(bytes.substr(i, k - i));
  EXPECT_EQ(i, bytes.size()) << "the last line has no CR LF";
  return r;
}

TEST_F(VerboCaixinha, LoteNaImpChequeRawDoComecoAoFim) {
  Prepara("1");
  std::filesystem::create_directories(dir / "impressoras/ImpCheque");
  std::filesystem::create_directories(dir / "impressoras/Padrao");
  fakes::GravaArquivo(dir / "impressoras/ImpCheque/raw", "");
  fakes::GravaArquivo(dir / "impressoras/default", "Padrao");
  env["LC_ALL"] = "pt_BR.UTF-8";

  const std::vector<std::string> ana{"Salão Bela", "123", "12.5", "Ana"};
  const std::vector<std::string> bia{"Salão Bela", "124", "1500", "Beatriz"};
  const std::vector<std::string> longo{"Salao de Beleza Estrela do Oriente Ltda", "9", "1", "Caio"};
  auto Verbo = [&](std::initializer_list<std::vector<std::string>> slips) {
    std::vector<std::string> a{"caixinha"};
    for (const auto& s : slips) a.insert(a.end(), s.begin(), s.end());
    return Modprint(a, env);
  };
  const auto s = Verbo({ana, bia});
  EXPECT_EQ(s.status, 0) << s.err;
  // A slip too long for the width makes the batch's status 1 and leaves nothing of itself.
  const auto f = Verbo({ana, longo, bia});
  EXPECT_EQ(f.status, 1) << f.err;

  // The date lines hold the moment of printing; the rest is fixed by the texts.
  const CarimboCaixinha qualquer{"", "", ".", ","};
  std::vector<std::string> esperado;
  for (const auto& t : {TextosCaixinha{ana[0], ana[1], ana[2], ana[3]},
                        TextosCaixinha{bia[0], bia[1], bia[2], bia[3]}}) {
    const auto l = LinhasCaixinha(ModeloEpson(), t, qualquer).value();
    esperado.insert(esperado.end(), l.begin(), l.end());
  }
  esperado.insert(esperado.end(), 10, "");
  const std::regex data(R"(\d\d/\d\d/\d{2,4}  \d\d:\d\d:\d\d +R\$ (12,50|1\.500,00))");
  for (const char* arquivo : {"0001.prn", "0002.prn"}) {
    SCOPED_TRACE(arquivo);
    const auto linhas = Linhas(fakes::LeArquivo(dir / "impressoras/ImpCheque" + "/" + arquivo));
    ASSERT_EQ(linhas.size(), esperado.size());
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      if (i == 1 || i == 23) {
        EXPECT_TRUE(std::regex_match(linhas[i], data)) << linhas[i];
        EXPECT_EQ(linhas[i].size(), 36u) << linhas[i];
      } else {
        EXPECT_EQ(linhas[i], utf8::ParaCp1252(esperado[i])) << i;
      }
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "impressoras/Padrao"));
}

// The time on the slip follows the locale the environment names, generated on the system or
// not: the separator between the hour and the minute of that locale's clock.
TEST_F(VerboCaixinha, HoraComOSeparadorDaLocalidade) {
  Prepara("1");
  std::filesystem::create_directories(dir / "impressoras/ImpCheque");
  fakes::GravaArquivo(dir / "impressoras/ImpCheque/raw", "");
  fakes::GravaArquivo(dir / "impressoras/default", "ImpCheque");
  const std::pair<const char*, const char*> casos[] = {
      {"ja_JP.UTF-8", R"(\d\d:\d\d:\d\d)"},
      {"fi_FI.UTF-8", R"(\d\d\.\d\d\.\d\d)"},
      {"fr_CA.UTF-8", R"(\d\dh\d\dh\d\d)"},
  };
  int n = 0;
  for (const auto& [localidade, hora] : casos) {
    env["LC_ALL"] = localidade;
    ASSERT_EQ(Modprint({"caixinha", "Salao", "1", "2", "Ana"}, env).status, 0) << localidade;
    char arquivo[16];
    std::snprintf(arquivo, sizeof arquivo, "%04d.prn", ++n);
    const auto linhas = Linhas(fakes::LeArquivo(dir / "impressoras/ImpCheque/" + arquivo));
    ASSERT_GT(linhas.size(), 1u) << localidade;
    EXPECT_TRUE(std::regex_search(linhas[1], std::regex(std::string(" ") + hora + " ")))
        << localidade << ": " << linhas[1];
  }
}

}  // namespace
}  // namespace quorvelt
