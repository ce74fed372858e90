#pragma once
// A private X server for the tests that put a window on a screen: the window is the only one
// there, so nothing else can take its keyboard focus or cover it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace quorvelt::teste {

// An Xvfb on a display it picks itself, stopped by its process id.
class Xvfb {
 public:
  Xvfb() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      fcntl(p[1], F_SETFD, 0);  // the one descriptor Xvfb writes its display number to
      const std::string fd = std::to_string(p[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(p[1]);
    // The number comes once the server takes connections: on a loaded machine, seconds.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string numero;
    pollfd pf{p[0], POLLIN, 0};
    char c;
    bool inteiro = false;
    while (pid_ > 0 && !inteiro) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
          fim - std::chrono::steady_clock::now());
      if (resta.count() <= 0) break;
      const int r = poll(&pf, 1, static_cast<int>(resta.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r != 1 || read(p[0], &c, 1) != 1) break;
      if (c == '\n') {
        inteiro = true;
      } else {
        numero += c;
      }
    }
    close(p[0]);
    if (inteiro && !numero.empty()) tela_ = ":" + numero;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  // ":N", or "" when the server did not start.
  const std::string& tela() const { return tela_; }

 private:
  pid_t pid_ = -1;
  std::string tela_;
};

}  // namespace quorvelt::teste
