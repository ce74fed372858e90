// What the system says reaches the operator in Portuguese. A device the salon's user may not
// open, through modprint run as that user: the failure says which group the system gives the
// device and the command that lets the user in, or that only its owner may use it. A folder
// that cannot be made says why in the same words.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/falhas/BancadaReal.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt::falhas {
namespace {

std::string NomeDoUsuario(uid_t uid) {
  const passwd* p = getpwuid(uid);
  return p ? p->pw_name : std::to_string(uid);
}

TEST(FalhaPermissao, DispositivoNegadoDizOGrupoEOComando) {
  if (!TrocaDeUsuario()) GTEST_SKIP() << "precisa de root e de setpriv para trocar de usuário";
  const group* g = getgrnam("dialout");
  const gid_t dialout = g ? g->gr_gid : 0;
  g = getgrnam("lp");
  const gid_t lp = g ? g->gr_gid : 0;
  if (!dialout || !lp) GTEST_SKIP() << "o sistema não tem os grupos dialout e lp";
  const std::string usuario = NomeDoUsuario(kUsuarioComum);
  const std::string dono = NomeDoUsuario(0);
  g = getgrgid(0);
  const std::string grupoRoot = g ? g->gr_name : "0";
  struct Caso {
    const char* nome;
    bool serial;  // COM1 on a terminal (modprint testar), else LPT1 on a file (a PPLA card)
    gid_t grupo;
    mode_t modo;
    std::string esperado;  // after the device's path
  };
  const auto soDono = [&](const std::string& grupo) {
    return "o dispositivo é de " + dono + " (grupo " + grupo +
           ") e o grupo não pode usá-lo; peça o acesso ao administrador";
  };
  const std::vector<Caso> casos{
      {"SerialDoGrupoDialout", true, dialout, 0660,
       ": sem permissão de acesso: o dispositivo é do grupo dialout; para usá-lo: sudo usermod "
       "-aG dialout " +
           usuario + ", e entre de novo na sessão)"},
      {"ParalelaDoGrupoLp", false, lp, 0660,
       ": sem permissão para escrever no dispositivo: o dispositivo é do grupo lp; para usá-lo: "
       "sudo usermod -aG lp " +
           usuario + ", e entre de novo na sessão"},
      // Joining a group would not help: the group has no right to the device.
      {"SerialSoDoDono", true, dialout, 0600,
       ": sem permissão de acesso: " + soDono("dialout") + ")"},
      {"ParalelaDoGrupoRoot", false, 0, 0660,
       ": sem permissão para escrever no dispositivo: " + soDono(grupoRoot)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::DirTemp d;
    ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
    LeitorPty pty;
    const std::string dispositivo = c.serial ? pty.Caminho() : d / "lp0";
    if (!c.serial) fakes::GravaArquivo(dispositivo, "");
    ASSERT_EQ(chown(dispositivo.c_str(), 0, c.grupo), 0);
    ASSERT_EQ(chmod(dispositivo.c_str(), c.modo), 0);
    const std::string arquivo = d / "quorvelt.ini";
    const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", arquivo}};
    for (const auto& [chave, valor] :
         std::vector<std::pair<std::string, std::string>>{{"Portas/COM1", pty.Caminho()},
                                                          {"Portas/LPT1", d / "lp0"},
                                                          {"Salao/FlaCaixinha", "S"},
                                                          {"ImpCart/Tipo", "2"}}) {
      const auto barra = chave.find('/');
      ASSERT_EQ(
          fakes::Modprint({"config", chave.substr(0, barra), chave.substr(barra + 1), valor}, env)
              .status,
          0);
    }
    ASSERT_EQ(fakes::Modprint({"--sim", "ativo"}, env).status, 0);

    const auto s = c.serial ? ModprintComo(kUsuarioComum, {"testar"}, env)
                            : ModprintComo(kUsuarioComum, {"carteirinha", "123", "Ana"}, env);
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find(dispositivo + c.esperado), std::string::npos) << s.err;
    for (const char* ingles : {"ermission", "denied", "No such", "not permitted"})
      EXPECT_EQ(s.err.find(ingles), std::string::npos) << s.err;
    // Nothing reached the device.
    if (c.serial) {
      EXPECT_EQ(pty.Le(1, std::chrono::milliseconds(0)), "");
    } else {
      EXPECT_EQ(fakes::LeArquivo(dispositivo), "");
    }
  }
}

// The demo's folder where none can be made: the reason in the operator's words.
TEST(TextosDoSistema, PastaQueNaoPodeSerCriada) {
  if (!TrocaDeUsuario()) GTEST_SKIP() << "precisa de root e de setpriv para trocar de usuário";
  fakes::DirTemp d;
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  fakes::GravaArquivo(d / "arquivo", "");
  struct Caso {
    std::string dir;
    const char* motivo;
  };
  const Caso casos[] = {
      {d / "arquivo/demo", "(uma parte do caminho não é uma pasta)"},
      {d / "demo", "(sem permissão de acesso)"},  // a folder of root's
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.dir);
    const auto s = ModprintComo(kUsuarioComum, {"demo", c.dir}, {{"DISPLAY", ""}});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("não foi possível criar a pasta " + c.dir + "/impressoras/Etiquetas " +
                         c.motivo),
              std::string::npos)
        << s.err;
    EXPECT_EQ(s.err.find("filesystem"), std::string::npos) << s.err;
  }
}

}  // namespace
}  // namespace quorvelt::falhas
