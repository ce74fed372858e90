#include "tests/fakes/Processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "settings/Ini.h"

extern char** environ;

namespace quorvelt::fakes {

Saida Roda(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
           const std::string& entrada, int limiteSegundos) {
  std::map<std::string, std::string> ambiente;
  for (char** e = environ; *e; ++e) {
    std::string s(*e);
    const auto eq = s.find('=');
    if (eq != std::string::npos) ambiente[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) {
      ambiente.erase(k);
    } else {
      ambiente[k] = v;
    }
  }
  std::vector<std::string> envs;
  for (const auto& [k, v] : ambiente) envs.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> copia = args;
  for (auto& s : copia) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  Saida s;
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    s.err = "spawn failed";
    return s;
  }
  // Feed the input and read both outputs without letting either pipe fill up.
  std::size_t enviado = 0;
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  int fdIn = in[1];
  if (entrada.empty()) {
    close(fdIn);
    fdIn = -1;
  }
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(limiteSegundos);
  bool abertos[2] = {true, true};
  while (abertos[0] || abertos[1]) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {fdIn, POLLOUT, 0}};
    const int n = poll(fds, fdIn >= 0 ? 3 : 2, 100);
    if (std::chrono::steady_clock::now() > fim) {
      kill(pid, SIGKILL);
      break;
    }
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!abertos[i] || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r <= 0) {
        abertos[i] = false;
      } else {
        (i == 0 ? s.out : s.err).append(buf, static_cast<std::size_t>(r));
      }
    }
    if (fdIn >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = write(fdIn, entrada.data() + enviado, entrada.size() - enviado);
      if (w > 0) enviado += static_cast<std::size_t>(w);
      if (w < 0 || enviado == entrada.size()) {
        close(fdIn);
        fdIn = -1;
      }
    }
  }
  if (fdIn >= 0) close(fdIn);
  close(out[0]);
  close(err[0]);
  int st = 0;
  rusage uso{};
  wait4(pid, &st, 0, &uso);
  s.memoriaKb = uso.ru_maxrss;
  s.cpuSegundos = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
                  static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  s.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return s;
}

Saida Modprint(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& entrada) {
  std::vector<std::string> a{std::string(QUORVELT_BUILD_DIR) + "/modprint"};
  a.insert(a.end(), args.begin(), args.end());
  return Roda(a, env, entrada);
}

DirTemp::DirTemp(const std::string& base) {
  const std::filesystem::path pasta =
      base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base);
  std::string modelo = (pasta / "quorvelt-XXXXXX").string();
  if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
  path_ = modelo;
}

DirTemp::~DirTemp() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string LeArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

void GravaArquivo(const std::string& caminho, const std::string& conteudo) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f << conteudo;
}

void GravaAMao(const std::string& ini, const std::string& secao, const std::string& chave,
               const std::string& valor) {
  ini::Documento doc(std::filesystem::exists(ini) ? LeArquivo(ini) : std::string());
  doc.Aplica(ini::Completa(secao, chave), valor);
  GravaArquivo(ini, doc.Texto());
}

}  // namespace quorvelt::fakes
