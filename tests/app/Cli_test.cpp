// The command-line host with no terminal, as scripts and CI run it.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

using fakes::DirTemp;
using fakes::Modprint;

class Cli : public ::testing::Test {
 protected:
  DirTemp dir;
  std::string ini = dir / "q.ini";
  std::map<std::string, std::string> env{
      {"QUORVELT_CONFIG", ini}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
};

TEST_F(Cli, SemOperadorAPerguntaParaComStatus2SemGravarNada) {
  const auto s = Modprint({"ativo"}, env);
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.err.find("Emite impressão de caixinha ?\n"), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("--sim"), std::string::npos) << s.err;
  EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(Cli, SimENaoRespondemAPergunta) {
  for (const auto& [opcao, valor] : {std::pair{"--sim", "S"}, std::pair{"--nao", "N"}}) {
    std::filesystem::remove(ini);
    const auto s = Modprint({opcao, "ativo"}, env);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "Emite impressão de caixinha ?\n");
    EXPECT_EQ(Modprint({"config", "Salao", "FlaCaixinha"}, env).out, std::string(valor) + "\n");
  }
  // Asked once: the next start asks nothing and needs no answer.
  const auto s = Modprint({"ativo"}, env);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
}

// On a fresh store the technician's verbs ask nothing and store nothing, whether or not an
// answer was given for questions.
TEST_F(Cli, VerbosDoTecnicoNaoPerguntamNemGravam) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"estado"},
                                               {"diagnostico"},
                                               {"impressoras"},
                                               {"config"},
                                               {"--sim", "estado"},
                                               {"--sim", "diagnostico"},
                                               {"--nao", "impressoras"}}) {
    const auto s = Modprint(args, env);
    EXPECT_NE(s.status, 2) << args.back() << s.err;
    EXPECT_EQ(s.err.find("Emite impressão de caixinha"), std::string::npos) << s.err;
    EXPECT_FALSE(std::filesystem::exists(ini)) << args.back();
  }
  // What they read is the defaults: the tip slips and the cards on the print server.
  EXPECT_NE(Modprint({"estado"}, env).out.find("servidor de impressão"), std::string::npos);
}

TEST_F(Cli, Config) {
  ASSERT_EQ(Modprint({"--sim", "ativo"}, env).status, 0);
  EXPECT_EQ(Modprint({"config", "Impressora", "Comm"}, env).out, "9600,n,8,1\n");
  const auto falta = Modprint({"config", "Impressora", "Nada"}, env);
  EXPECT_EQ(falta.status, 1);
  EXPECT_EQ(falta.out, "");
  EXPECT_EQ(falta.err, "modprint config: Impressora/Nada não existe\n");
  EXPECT_EQ(Modprint({"config", "Impressora", "Caixnha"}, env).err,
            "modprint config: Impressora/Caixnha não existe (a chave do componente mais próxima é "
            "Impressora/Caixinha)\n");
  EXPECT_EQ(Modprint({"config", "Impressora", "Lista de Cheque", "2"}, env).status, 0);
  EXPECT_EQ(Modprint({"config", "Impressora", "Lista de Cheque"}, env).out, "2\n");
  const auto lista = Modprint({"config"}, env);
  EXPECT_NE(lista.out.find("Impressora/Comm=9600,n,8,1\n"), std::string::npos) << lista.out;
  EXPECT_NE(lista.out.find("Impressora/Lista de Cheque=2\n"), std::string::npos) << lista.out;
  EXPECT_EQ(Modprint({"config", "Impressora"}, env).status, 2);
}

// A written key must be the component's, with a value of its kind: a typo is refused naming the
// nearest key, and nothing is stored; --nova stores a host's own key.
TEST_F(Cli, ConfigConfereAChaveEOValor) {
  struct Caso {
    std::vector<std::string> args;
    int status;
    const char* erro;  // a piece of stderr
  };
  const Caso casos[] = {
      {{"config", "Impressora", "Caixnha", "1"}, 2, "a mais próxima é Impressora/Caixinha"},
      {{"config", "Impresora", "Cheque", "1"}, 2, "a mais próxima é Impressora/Cheque"},
      {{"config", "Portas", "COM17", "/dev/ttyUSB0"}, 2, "não existe"},
      {{"config", "Impressora", "Caixinha", "2"},
       2,
       "Impressora/Caixinha: o código deve ser 0 ou 1"},
      {{"config", "ImpCart", "Tipo", "x"}, 2, "0, 1, 2 ou 3"},
      {{"config", "Salao", "Serial", "0"}, 2, "de 1 a 16"},
      {{"config", "Salao", "FlaCaixinha", "Sim"}, 2, "S (sim) ou N (não)"},
      {{"config", "Impressora", "Comm", "9600,x,8,1"}, 2, "paridade"},
      {{"config", "Portas", "COM2", "ttyUSB0"}, 2, "caminho absoluto"},
      {{"config", "Estado", "COM1", "sim"}, 2, "escpos ou nenhum"},
      {{"config", "--nova", "Impressora", "Caixinha", "7"}, 2, "o código deve ser"},
      {{"config", "--nova", "Salao"}, 2, "--nova"},
      {{"config", "--talvez", "Salao", "Serial", "1"}, 2, "opção desconhecida"},
  };
  for (const Caso& c : casos) {
    const auto s = Modprint(c.args, env);
    EXPECT_EQ(s.status, c.status) << c.args[2];
    EXPECT_NE(s.err.find(c.erro), std::string::npos) << s.err;
    EXPECT_FALSE(std::filesystem::exists(ini)) << c.args[2];
  }
  // A known key is stored as the component spells it, whatever the case typed.
  ASSERT_EQ(Modprint({"config", "portas", "com3", "socket://127.0.0.1:4001"}, env).status, 0);
  ASSERT_EQ(Modprint({"config", "salao", "flacaixinha", "N"}, env).status, 0);
  ASSERT_EQ(Modprint({"config", "--nova", "Salao", "Nome", "Bela Vista"}, env).status, 0);
  EXPECT_EQ(Modprint({"config"}, env).out,
            "Portas/COM3=socket://127.0.0.1:4001\nSalao/FlaCaixinha=N\nSalao/Nome=Bela Vista\n");
  const auto chaves = Modprint({"config", "--chaves"}, env);
  EXPECT_EQ(chaves.status, 0);
  EXPECT_NE(chaves.out.find("Portas\tCOM1 … COM16\t/dev/ttyS0 …\t"), std::string::npos)
      << chaves.out;
}

// The system-wide store lies under the user's: read where the user's lacks a key, written by
// `config --sistema`, never copied into the user's by start-up; --config names the user's.
TEST_F(Cli, ArmazemDoSistemaSobODoUsuario) {
  const std::string xdg = dir / "xdg";
  env["XDG_CONFIG_DIRS"] = "relativa:" + xdg + ":/nao/existe";
  ASSERT_EQ(Modprint({"config", "--sistema", "Portas", "COM1", "/dev/ttyUSB7"}, env).status, 0);
  ASSERT_EQ(Modprint({"config", "--sistema", "Salao", "FlaCaixinha", "S"}, env).status, 0);
  ASSERT_EQ(Modprint({"config", "--sistema", "Impressora", "Caixinha", "0"}, env).status, 0);
  EXPECT_TRUE(std::filesystem::exists(xdg + "/Quorvelt/Quorvelt.ini"));
  EXPECT_FALSE(std::filesystem::exists(ini));
  // No question: the system-wide store answered it.
  const auto ativo = Modprint({"ativo"}, env);
  EXPECT_EQ(ativo.status, 0) << ativo.err;
  EXPECT_EQ(Modprint({"config", "Portas", "COM1"}, env).out, "/dev/ttyUSB7\n");
  EXPECT_EQ(Modprint({"config", "Impressora", "Caixinha"}, env).out, "0\n");
  ASSERT_EQ(Modprint({"config", "Impressora", "Caixinha", "1"}, env).status, 0);
  EXPECT_EQ(Modprint({"config", "Impressora", "Caixinha"}, env).out, "1\n");
  EXPECT_EQ(Modprint({"config", "--sistema", "Impressora", "Caixinha"}, env).out, "0\n");
  // Start-up stored the defaults the system-wide store does not give, and none it gives.
  const std::string usuario = fakes::LeArquivo(ini);
  EXPECT_EQ(usuario.find("FlaCaixinha"), std::string::npos) << usuario;
  EXPECT_EQ(usuario.find("COM1"), std::string::npos) << usuario;
  EXPECT_NE(usuario.find("Comm="), std::string::npos) << usuario;
  const std::string outro = dir / "outro.ini";
  ASSERT_EQ(Modprint({"--config", outro, "config", "Salao", "Serial", "2"}, env).status, 0);
  EXPECT_EQ(Modprint({"--config=" + outro, "config", "Salao", "Serial"}, env).out, "2\n");
  EXPECT_EQ(Modprint({"--config", outro, "config", "Portas", "COM1"}, env).out, "/dev/ttyUSB7\n");
  EXPECT_EQ(Modprint({"config", "Salao", "Serial"}, env).status, 1);
  EXPECT_EQ(Modprint({"--config"}, env).status, 2);
  EXPECT_EQ(Modprint({"--config=", "ativo"}, env).status, 2);
}

// A store that cannot be written is said at once, not found out at the next start.
TEST_F(Cli, AtivoComArmazemQueNaoPodeSerGravado) {
  fakes::GravaArquivo(dir / "arquivo", "");
  env["QUORVELT_CONFIG"] = dir / "arquivo/q.ini";
  const auto s = Modprint({"--sim", "ativo"}, env);
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("modprint ativo: Erro ao gravar as configurações: " + dir / "arquivo/q.ini"),
            std::string::npos)
      << s.err;
  // A print verb goes on with what it read, and says it once.
  const auto cheque = Modprint({"--sim", "cheque", "10.50", "20270105", "1", "SALAO"}, env);
  EXPECT_NE(cheque.err.find("modprint cheque: aviso: Erro ao gravar as configurações: "),
            std::string::npos)
      << cheque.err;
  EXPECT_NE(cheque.err.find("mSubImprimeCheque devolveu"), std::string::npos) << cheque.err;
}

TEST_F(Cli, UsoEAjuda) {
  const auto ajuda = Modprint({"--help"}, env);
  EXPECT_EQ(ajuda.status, 0);
  EXPECT_NE(ajuda.out.find("ativo"), std::string::npos);
  EXPECT_NE(ajuda.out.find("config"), std::string::npos);
  EXPECT_EQ(Modprint({"ativo", "--help"}, env).status, 0);
  EXPECT_EQ(Modprint({}, env).status, 2);
  // A typo is one line that points to the help.
  const auto voar = Modprint({"voar"}, env);
  EXPECT_EQ(voar.status, 2);
  EXPECT_EQ(voar.err, "modprint: verbo desconhecido: voar (veja modprint --help)\n");
  const auto talvez = Modprint({"--talvez", "ativo"}, env);
  EXPECT_EQ(talvez.status, 2);
  EXPECT_EQ(talvez.err, "modprint: opção desconhecida: --talvez (veja modprint --help)\n");
  EXPECT_EQ(Modprint({"--sim", "ativo", "x"}, env).status, 2);
  EXPECT_FALSE(std::filesystem::exists(ini)) << "usage errors touch nothing";
}

}  // namespace
}  // namespace quorvelt

namespace quorvelt {
namespace {

// A DISPLAY that names no running server (a closed session): the program neither aborts nor
// waits on an invisible window; the operator is asked on the console.
TEST_F(Cli, TelaQueNaoRespondeVaiParaOConsole) {
  env["DISPLAY"] = ":31999";
  const auto parametros = Modprint({"--sim", "parametros"}, env);
  EXPECT_EQ(parametros.status, 2) << parametros.err;
  EXPECT_NE(parametros.err.find("não há tela"), std::string::npos) << parametros.err;
  EXPECT_FALSE(std::filesystem::exists(ini));
  const auto ativo = Modprint({"--sim", "ativo"}, env);
  EXPECT_EQ(ativo.status, 0) << ativo.err;
  EXPECT_NE(ativo.err.find("Emite impressão de caixinha ?\n"), std::string::npos) << ativo.err;
  EXPECT_EQ(Modprint({"config", "Salao", "FlaCaixinha"}, env).out, "S\n");
}

// Control characters in stored values and in printers' folder names show as escapes, one entry
// a line, so a value can neither act on the terminal nor pass for an entry of its own.
TEST_F(Cli, ControlesDoArmazemEDasPastasComoEscapes) {
  const std::string imp = dir / "impressoras";
  for (const char* nome : {"Laser", "Eti\x1b[2Jqueta", "Fila\nFalsa", "C1\xC2\x9B", "Ruim\xFF"})
    std::filesystem::create_directories(imp + "/" + nome);
  fakes::GravaArquivo(imp + "/default", "Laser\n");
  ASSERT_EQ(Modprint({"config", "Sistema", "Impressoras", imp}, env).status, 0);
  ASSERT_EQ(
      Modprint({"config", "--nova", "Salao", "Nome", "Bela\x1b[2J\r\nSalao/Falso=1\x7f\xC2\x85"},
               env)
          .status,
      0);
  const std::string visivel = "Bela\\x1b[2J\\x0d\\x0aSalao/Falso=1\\x7f\\u0085";
  EXPECT_EQ(Modprint({"config", "Salao", "Nome"}, env).out, visivel + "\n");
  const std::string lista = "\n" + Modprint({"config"}, env).out;
  EXPECT_NE(lista.find("\nSalao/Nome=" + visivel + "\n"), std::string::npos) << lista;
  EXPECT_EQ(lista.find("\nSalao/Falso"), std::string::npos) << lista;
  EXPECT_EQ(Modprint({"impressoras"}, env).out,
            "  C1\\u009b\n  Eti\\x1b[2Jqueta\n  Fila\\x0aFalsa\n* Laser\n  Ruim\\xff\n");
}

// Whenever a print verb exits 1 its reason is one line on stderr; a call that answered True
// with nothing printed says so there too. The operator's own boxes are unchanged.
TEST_F(Cli, MotivoNumaLinha) {
  struct Caso {
    const char* nome;
    std::vector<std::vector<std::string>> config;  // section, key, value
    std::vector<std::string> args;
    int status;
    std::string linha;  // the program's own line, last on stderr
  };
  const std::string imp = dir / "impressoras";
  std::filesystem::create_directories(imp + "/Laser");
  const std::vector<Caso> casos{
      // The component's True with nothing printed: status 3, so a script is not misled.
      {"ChequeSemImpChq",
       {{"Impressora", "Cheque", "1"}},
       {"cheque", "10", "20250101", "7", "Ana"},
       3,
       "modprint cheque: mSubImprimeCheque devolveu True sem imprimir: Nao existe uma impressora "
       "com o nome \"ImpChq\" Configurado (erro 482)"},
      {"ChequeTipoSemAparelho",
       {{"Impressora", "Cheque", "2"}},
       {"cheque", "10", "20250101", "7", "Ana"},
       3,
       "modprint cheque: mSubImprimeCheque devolveu True sem imprimir: Nenhum aparelho escolhido "
       "para este documento: nada foi impresso (Impressora/Cheque = 2) (erro 30006)"},
      // A fresh store: no port was ever chosen.
      {"ChequeSerialSemPorta",
       {},
       {"cheque", "10", "20250101", "7", "Ana"},
       1,
       "modprint cheque: mSubImprimeCheque devolveu False: Número de porta inválido: nenhuma "
       "porta serial escolhida; escolha a porta em \"Configuração\" (erro 8002)"},
      {"CaixinhaSerialSemPorta",
       {{"Impressora", "Caixinha", "0"}},
       {"caixinha", "Bela", "1", "5", "Ana"},
       1,
       "modprint caixinha: mSubImpCaixinha_finaliza devolveu False: Número de porta inválido: "
       "nenhuma porta serial escolhida; escolha a porta em \"Configuração\" (erro 8002)"},
      {"CaixinhaSemAparelho",
       {{"Impressora", "Caixinha", "7"}},
       {"caixinha", "Bela", "1", "5", "Ana"},
       1,
       "modprint caixinha: mSubImpCaixinha_inicia devolveu False: Nenhum aparelho escolhido para "
       "este documento: nada foi impresso (Impressora/Caixinha = 7) (erro 30006)"},
      {"CartaoTipoForaDaLista",
       {{"ImpCart", "Tipo", "4"}},
       {"carteirinha", "12", "Ana"},
       3,
       "modprint carteirinha: mSubImprimeCarteirinha devolveu True sem imprimir: Nenhum aparelho "
       "escolhido para este documento: nada foi impresso (ImpCart/Tipo = 4) (erro 30006)"},
      {"CartaoDispositivoAusente",
       {{"ImpCart", "Tipo", "2"}, {"Portas", "LPT1", dir / "falta/lpt1"}},
       {"carteirinha", "12", "Ana"},
       1,
       "modprint carteirinha: mSubImprimeCarteirinha devolveu False: Erro na porta paralela "
       "LPT1: ao abrir " +
           (dir / "falta/lpt1") + ": o dispositivo não existe (erro 8030)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove(ini);
    ASSERT_EQ(Modprint({"config", "Salao", "FlaCaixinha", "S"}, env).status, 0);
    ASSERT_EQ(Modprint({"config", "Sistema", "Impressoras", imp}, env).status, 0);
    // By hand: some rows store codes `config` refuses.
    for (const auto& k : c.config) fakes::GravaAMao(ini, k[0], k[1], k[2]);
    const auto s = Modprint(c.args, env);
    EXPECT_EQ(s.status, c.status) << s.err;
    const auto fim = s.err.rfind('\n', s.err.size() - 2);
    EXPECT_EQ(s.err.substr(fim == std::string::npos ? 0 : fim + 1), c.linha + "\n") << s.err;
  }
}

}  // namespace
}  // namespace quorvelt
