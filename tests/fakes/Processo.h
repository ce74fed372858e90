#pragma once
// Runs a program (usually build/modprint) with no terminal, standard input from a text, and
// collects its exit status and outputs. For tests of the command-line host.

#include <map>
#include <string>
#include <vector>

namespace quorvelt::fakes {

struct Saida {
  int status = -1;  // exit status; 128 + signal when killed by one
  std::string out, err;
  long memoriaKb = 0;      // the most resident memory it had
  double cpuSegundos = 0;  // user and system time
};

// `env` entries override (or, with an empty value, remove) variables of this process's
// environment. The run is cut off after `limiteSegundos`.
Saida Roda(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
           const std::string& entrada = {}, int limiteSegundos = 60);

// build/modprint with the given arguments.
Saida Modprint(const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {}, const std::string& entrada = {});

// A fresh temporary directory, removed by the destructor; under `base` when given.
class DirTemp {
 public:
  explicit DirTemp(const std::string& base = {});
  ~DirTemp();
  DirTemp(const DirTemp&) = delete;
  DirTemp& operator=(const DirTemp&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& nome) const { return path_ + "/" + nome; }

 private:
  std::string path_;
};

std::string LeArquivo(const std::string& caminho);
void GravaArquivo(const std::string& caminho, const std::string& conteudo);
// A value written into the store file `ini` as a hand edit would write it: any key, any text,
// with none of `modprint config`'s checks (for the tests of what the component makes of a
// value that does not fit its key).
void GravaAMao(const std::string& ini, const std::string& secao, const std::string& chave,
               const std::string& valor);

}  // namespace quorvelt::fakes
