#include "tools/Programa.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace quorvelt {

bool RodaPrograma(const std::vector<std::string>& argumentos) {
  if (argumentos.empty()) return false;
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool NoCaminho(const std::string& programa) {
  const char* path = std::getenv("PATH");
  std::string_view resto = path ? path : "/usr/bin:/bin";
  while (true) {
    const auto dois = resto.find(':');
    const std::string_view pasta = resto.substr(0, dois);
    // An empty entry is the working directory.
    const std::string caminho = std::string(pasta.empty() ? "." : pasta) + "/" + programa;
    if (::access(caminho.c_str(), X_OK) == 0) return true;
    if (dois == std::string_view::npos) return false;
    resto.remove_prefix(dois + 1);
  }
}

}  // namespace quorvelt
