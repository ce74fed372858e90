// The locale's separators and short dates: the library answers from its built-in table exactly
// as QLocale answers, for every locale the table holds and for the environment as Qt reads it,
// and leaves what the table does not hold to Qt itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/linux/AmbienteSistema.h"
#include "adapters/qt/LocalidadeQt.h"
#include "jobs/LinhasCaixinha.h"
#include "text/Localidades.h"

namespace quorvelt {
namespace {

std::string Respostas(Localidade& l, const std::vector<DataHora>& datas) {
  std::string s = l.SeparadorMilhar() + "|" + l.SeparadorDecimal() + "|" + l.SeparadorHora() + "|" +
                  l.SeparadorData();
  for (const DataHora& d : datas) s += "|" + l.DataCurta(d);
  return s;
}

std::vector<DataHora> Datas(int passo) {
  std::vector<DataHora> d;
  for (int i = 0; i < 400; i += passo) {
    d.push_back({1970 + (i * 7) % 131, 1 + i % 12, 1 + (i * 5) % 28});
  }
  return d;
}

// The time separator is what stands between the hour and the minute of the locale's clock,
// whatever letters or quoted words its formats hold elsewhere.
TEST(LocalidadeQt, SeparadorDaHoraEntreHoraEMinuto) {
  struct Caso {
    const char* nome;
    const char* separador;
    const char* hora;  // 09:08:07 on the slip
  } casos[] = {
      {"pt_BR", ":", "09:08:07"},  //
      {"en_US", ":", "09:08:07"},  // a 12-hour clock: the slip keeps its 24 hours
      {"de_DE", ":", "09:08:07"},  //
      {"fi_FI", ".", "09.08.07"},  //
      {"fr_CA", "h", "09h08h07"},  // "HH 'h' mm": the quoted letter, without its blanks
      {"ja_JP", ":", "09:08:07"},  // its long format spells 時, 分 and 秒 out
      {"C", ":", "09:08:07"},      //
  };
  const DataHora agora{2026, 12, 24, 9, 8, 7};
  for (const auto& c : casos) {
    LocalidadeQt l(c.nome);
    EXPECT_EQ(l.SeparadorHora(), c.separador) << c.nome;
    EXPECT_EQ(HoraCaixinha(agora, l.SeparadorHora()), c.hora) << c.nome;
  }
}

// Every row, under the names a system gives it (codeset, modifier, a dash), answers from the
// table what QLocale answers for that same name.
TEST(Localidades, CadaLinhaDaTabelaRespondeComoOQt) {
  ASSERT_GT(localidades::kTamanhoTabela, 300u);
  const std::vector<DataHora> datas = Datas(7), poucas = Datas(97);
  for (std::size_t i = 0; i < localidades::kTamanhoTabela; ++i) {
    const std::string nome = localidades::Texto(localidades::kTabela[i].nome);
    if (i > 0) {
      ASSERT_LT(std::string(localidades::Texto(localidades::kTabela[i - 1].nome)), nome)
          << "fora de ordem";
    }
    std::vector<std::string> variantes{nome + ".UTF-8", nome + ".utf8", nome + "@euro"};
    if (nome.find('_') != std::string::npos) {
      variantes.push_back(nome.substr(0, nome.find('_')) + "-" + nome.substr(nome.find('_') + 1));
    }
    {
      SCOPED_TRACE(nome);
      ASSERT_EQ(localidades::Procura(nome), &localidades::kTabela[i]);
      LocalidadeSistema nossa(nome);
      LocalidadeQt qt(nome);
      EXPECT_EQ(Respostas(nossa, datas), Respostas(qt, datas));
    }
    for (const std::string& v : variantes) {
      SCOPED_TRACE(v);
      EXPECT_EQ(localidades::Procura(v), &localidades::kTabela[i]);
      LocalidadeSistema nossa(v);
      LocalidadeQt qt(v);
      EXPECT_EQ(Respostas(nossa, poucas), Respostas(qt, poucas));
    }
  }
}

// The salon's and the usual locales write their dates from the table, Qt unmapped: their own
// digits and month names included.
TEST(Localidades, DatasDosLocaisComunsSaemDaTabela) {
  struct Caso {
    const char* nome;
    const char* data;  // 2026-12-05
  } casos[] = {
      {"pt_BR", "05/12/2026"},
      {"pt_PT", "05/12/26"},
      {"en_US", "12/5/26"},
      {"de_DE", "05.12.26"},
      {"C", "5 Dec 2026"},
      {"ja_JP", "2026/12/05"},
      {"ar_EG", "\u0665\u200f/\u0661\u0662\u200f/\u0662\u0660\u0662\u0666"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const localidades::Linha* l = localidades::Procura(c.nome);
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->dataSoQt);
    std::string s;
    ASSERT_TRUE(localidades::FormataData(*l, {2026, 12, 5}, s));
    EXPECT_EQ(s, c.data);
  }
}

// A name the table does not hold goes to Qt, which reads it as it always did.
TEST(Localidades, NomeForaDaTabelaQtResponde) {
  for (const char* nome : {"sr_RS@latin", "xx_YY", "pt_br", "pt_BR.UTF-8@x", "português"}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(localidades::Procura(nome), nullptr);
    LocalidadeSistema nossa(nome);
    LocalidadeQt qt(nome);
    EXPECT_EQ(Respostas(nossa, Datas(37)), Respostas(qt, Datas(37)));
  }
}

// QLocale's answers for the environment, in a child where Qt reads that environment first.
std::string DoQtNoAmbiente(const std::map<std::string, std::string>& ambiente,
                           const std::vector<DataHora>& datas) {
  int p[2];
  if (pipe(p) != 0) return "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    for (const char* v : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) unsetenv(v);
    for (const auto& [k, v] : ambiente) setenv(k.c_str(), v.c_str(), 1);
    LocalidadeQt qt;
    const std::string s = Respostas(qt, datas);
    const bool ok = write(p[1], s.data(), s.size()) == static_cast<ssize_t>(s.size());
    _exit(ok ? 0 : 1);
  }
  close(p[1]);
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? s : "o filho falhou";
}

// LC_ALL over LC_NUMERIC (separators) and LC_TIME (dates), over LANG, over "C": read as Qt
// reads them, each category on its own.
TEST(Localidades, AmbienteLidoComoOQtLe) {
  const std::vector<std::map<std::string, std::string>> casos{
      {},
      {{"LANG", "pt_BR.UTF-8"}},
      {{"LANG", "pt_BR.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}},
      {{"LANG", "pt_BR.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}},
      {{"LC_ALL", "fi_FI.UTF-8"}, {"LC_NUMERIC", "en_US"}, {"LANG", "pt_BR"}},
      {{"LC_TIME", "ja_JP"}},
      {{"LANG", "C.UTF-8"}},
      {{"LANG", "POSIX"}, {"LC_NUMERIC", "de_CH"}},
      {{"LANG", "sr_RS@latin"}},  // Qt's to read
  };
  const std::vector<DataHora> datas = Datas(41);
  std::map<std::string, std::optional<std::string>> antes;
  for (const char* v : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
    const char* x = std::getenv(v);
    antes[v] = x ? std::optional<std::string>(x) : std::nullopt;
  }
  for (const auto& ambiente : casos) {
    std::string nome;
    for (const auto& [k, v] : ambiente) nome += k + "=" + v + " ";
    SCOPED_TRACE(nome);
    for (const char* v : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) unsetenv(v);
    for (const auto& [k, v] : ambiente) setenv(k.c_str(), v.c_str(), 1);
    LocalidadeSistema nossa;
    EXPECT_EQ(Respostas(nossa, datas), DoQtNoAmbiente(ambiente, datas));
  }
  for (const auto& [k, v] : antes) {
    if (v) {
      setenv(k.c_str(), v->c_str(), 1);
    } else {
      unsetenv(k.c_str());
    }
  }
}

}  // namespace
}  // namespace quorvelt
