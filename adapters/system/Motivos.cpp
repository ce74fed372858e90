#include "adapters/system/Motivos.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorvelt::motivos {

namespace {

// Words of a port for one errno; null where that port says what the network says, or gives
// the number.
struct Palavras {
  int erro;
  const char* serial;
  const char* serialEscrevendo;  // null: as `serial`
  const char* paralela;
};

constexpr Palavras kTabela[] = {
    {ENOENT, "o dispositivo não existe", nullptr, "o dispositivo não existe"},
    {ENOTDIR, "o dispositivo não existe", nullptr, "o caminho do dispositivo é inválido"},
    {ENODEV, "o dispositivo está ausente ou foi desconectado", nullptr, "o dispositivo não existe"},
    {ENXIO, "o dispositivo está ausente ou foi desconectado", nullptr,
     "o dispositivo não está pronto (ninguém recebe os dados)"},
    {EIO, "o dispositivo não responde",
     "o dispositivo foi desconectado ou o outro lado fechou a linha",
     "erro de entrada e saída no dispositivo"},
    {EPIPE, "o dispositivo não responde",
     "o dispositivo foi desconectado ou o outro lado fechou a linha",
     "o dispositivo deixou de receber os dados"},
    {EACCES, "sem permissão de acesso", nullptr, "sem permissão para escrever no dispositivo"},
    {EPERM, "sem permissão de acesso", nullptr, "sem permissão para escrever no dispositivo"},
    {EROFS, nullptr, nullptr, "sem permissão para escrever no dispositivo"},
    {EBUSY, "em uso por outro programa", nullptr, "o dispositivo está ocupado"},
    {EWOULDBLOCK, "em uso por outro programa", nullptr, "o dispositivo não aceita dados agora"},
    {ENOTTY, "o dispositivo não é uma porta serial", nullptr, nullptr},
    {EINVAL, "configuração recusada pelo dispositivo", nullptr, nullptr},
    {EISDIR, nullptr, nullptr, "o caminho é uma pasta, não um dispositivo"},
    {ENOSPC, nullptr, nullptr, "não há espaço no dispositivo"},
};

// The network's errors a serial port says in the network's words; any other number it gives
// as a number.
bool DaRedeNaSerial(int e) {
  return e == ECONNREFUSED || e == ECONNRESET || e == ECONNABORTED || e == ETIMEDOUT ||
         e == EHOSTUNREACH || e == ENETUNREACH;
}

std::string Numero(int e) {
  return "erro do sistema " + std::to_string(e);
}

std::vector<char> Memoria(int qual) {
  const long n = sysconf(qual);
  return std::vector<char>(n > 0 ? static_cast<std::size_t>(n) : 16384);
}

// The group's name as the system knows it; its number when it has none.
std::string NomeDoGrupo(gid_t g) {
  std::vector<char> buf = Memoria(_SC_GETGR_R_SIZE_MAX);
  group gr{};
  group* r = nullptr;
  while (getgrgid_r(g, &gr, buf.data(), buf.size(), &r) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  return r ? r->gr_name : std::to_string(g);
}

// A user by name (its number when it has none), and the group the system gives it first.
// Whether the system lists the user in group `g` while this process does not have it yet:
// the user joined it after logging in.
bool EntrouDepois(const Usuario& u, gid_t g) {
  if (!u.conhecido) return false;
  int n = 64;
  std::vector<gid_t> lista(static_cast<std::size_t>(n));
  if (getgrouplist(u.nome.c_str(), u.grupo, lista.data(), &n) < 0) {
    lista.resize(static_cast<std::size_t>(n));
    if (getgrouplist(u.nome.c_str(), u.grupo, lista.data(), &n) < 0) return false;
  }
  lista.resize(static_cast<std::size_t>(n));
  bool listado = false;
  for (const gid_t x : lista) listado = listado || x == g;
  if (!listado) return false;
  std::vector<gid_t> agora(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)) + 1);
  const int k = getgroups(static_cast<int>(agora.size()), agora.data());
  for (int i = 0; i < k; ++i)
    if (agora[static_cast<std::size_t>(i)] == g) return false;
  return getegid() != g;
}

}  // namespace

Usuario UsuarioDe(uid_t uid) {
  std::vector<char> buf = Memoria(_SC_GETPW_R_SIZE_MAX);
  passwd pw{};
  passwd* r = nullptr;
  while (getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (r) return {r->pw_name, r->pw_gid, r->pw_dir ? r->pw_dir : "", true};
  return {std::to_string(uid), 0, "", false};
}

std::string DoSistema(int e, Porta porta, Fase fase) {
  for (const Palavras& p : kTabela) {
    if (p.erro != e) continue;
    if (porta == Porta::Paralela) return p.paralela ? p.paralela : DaRede(e);
    if (fase == Fase::Escrevendo && p.serialEscrevendo) return p.serialEscrevendo;
    if (p.serial) return p.serial;
    break;
  }
  if (porta == Porta::Paralela || DaRedeNaSerial(e)) return DaRede(e);
  return Numero(e);
}

std::string QuemPodeUsar(const std::string& caminho, Porta porta) {
  struct stat st {};
  if (stat(caminho.c_str(), &st) != 0) return {};
  const mode_t precisa = porta == Porta::Serial ? (S_IRGRP | S_IWGRP) : S_IWGRP;
  const std::string grupo = NomeDoGrupo(st.st_gid);
  if (st.st_gid == 0 || (st.st_mode & precisa) != precisa) {
    // Joining the group would not help: only the owner (or the administrator) can.
    return "o dispositivo é de " + UsuarioDe(st.st_uid).nome + " (grupo " + grupo +
           ") e o grupo não pode usá-lo; peça o acesso ao administrador";
  }
  const Usuario u = UsuarioDe(geteuid());
  if (EntrouDepois(u, st.st_gid)) {
    return "o dispositivo é do grupo " + grupo + ", em que o usuário " + u.nome +
           " já entrou: saia e entre de novo na sessão";
  }
  return "o dispositivo é do grupo " + grupo + "; para usá-lo: sudo usermod -aG " + grupo + " " +
         u.nome + ", e entre de novo na sessão";
}

std::string DoDispositivo(int e, Porta porta, Fase fase, const std::string& caminho) {
  std::string texto = DoSistema(e, porta, fase);
  if (e == EACCES || e == EPERM) {
    if (const std::string quem = QuemPodeUsar(caminho, porta); !quem.empty()) texto += ": " + quem;
  }
  return texto;
}

std::string DaRede(int e) {
  switch (e) {
    case ECONNREFUSED:
      return "conexão recusada (nada atende nesse endereço)";
    case ETIMEDOUT:
      return "sem resposta";
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return "o endereço não pode ser alcançado";
    case ENETUNREACH:
    case ENETDOWN:
      return "a rede não alcança esse endereço";
    case ECONNRESET:
    case ECONNABORTED:
      return "a conexão caiu";
    case EPIPE:
    case 0:
      return "o outro lado fechou a conexão";
    case EADDRNOTAVAIL:
      return "endereço indisponível";
    case EADDRINUSE:
      return "o endereço já está em uso por outro programa";
    default:
      return DoArquivo(e);
  }
}

}  // namespace quorvelt::motivos

namespace quorvelt::erro {

std::string DoArquivo(int e) {
  switch (e) {
    case ENOENT:
      return "o arquivo ou a pasta não existe";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case EACCES:
      return "sem permissão de acesso";
    case EPERM:
      return "o sistema não permite a operação nesse arquivo ou pasta";
    case EROFS:
      return "o disco só permite leitura";
    case ENOSPC:
      return "não há espaço no disco";
    case EDQUOT:
      return "a cota de disco do usuário acabou";
    case EFBIG:
      return "o arquivo passou do tamanho permitido";
    case EISDIR:
      return "é uma pasta, não um arquivo";
    case EEXIST:
      return "o arquivo já existe";
    case ENOTEMPTY:
      return "a pasta não está vazia";
    case ENAMETOOLONG:
      return "o nome é longo demais";
    case ELOOP:
      return "links simbólicos demais no caminho";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case EIO:
      return "erro de entrada e saída no disco";
    case ENXIO:
    case ENODEV:
      return "ninguém recebe do outro lado (um FIFO sem leitor, ou um dispositivo ausente)";
    case EBUSY:
    case ETXTBSY:
      return "o arquivo está em uso";
    case EXDEV:
      return "o destino está em outro disco";
    case ESTALE:
      return "o arquivo na rede não está mais disponível";
    case ENOMEM:
      return "falta memória";
    case EAGAIN:
      return "o sistema está sem recursos agora";
    case EINVAL:
      return "operação inválida para esse arquivo";
    default:
      return motivos::Numero(e);
  }
}

}  // namespace quorvelt::erro
