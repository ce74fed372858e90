// The secrets' files and the state folder: a key or a password is read only from a regular
// file of this user that nobody else may read.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapters/mqtt/Mqtt.h"

namespace quorvelt::agente {

std::optional<std::string> LeArquivoSecreto(const std::string& arquivo, std::string& erro) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    erro = "não foi possível abrir " + arquivo + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    erro = arquivo + " não é um arquivo comum";
    return std::nullopt;
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    erro = arquivo + " não pertence a este usuário";
    return std::nullopt;
  }
  if ((st.st_mode & 077) != 0) {
    ::close(fd);
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    erro = arquivo + " pode ser lido por outros usuários (modo " + modo + "): use chmod 600 " +
           arquivo;
    return std::nullopt;
  }
  if (st.st_size > 64 * 1024) {
    ::close(fd);
    erro = arquivo + " é grande demais para um segredo";
    return std::nullopt;
  }
  std::string texto;
  char buf[4096];
  for (;;) {
    const ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    texto.append(buf, static_cast<std::size_t>(k));
  }
  ::close(fd);
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return texto;
}

std::string PastaDeEstadoDoUsuario() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/quorvelt/agente";
  const char* home = std::getenv("HOME");
  std::string casa = home && *home == '/' ? home : "";
  if (casa.empty()) {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) casa = pw->pw_dir;
  }
  return casa + "/.local/state/quorvelt/agente";
}

}  // namespace quorvelt::agente
