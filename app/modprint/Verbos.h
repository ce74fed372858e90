#pragma once
// The command-line host's verbs: each file registers its own, with its usage and help.

#include <string>
#include <vector>

namespace quorvelt::cli {

inline constexpr int kOk = 0;     // the method returned True
inline constexpr int kFalso = 1;  // the method returned False
inline constexpr int kUso = 2;    // usage error, or nobody to answer a question

struct Verbo {
  const char* nome;
  const char* sinopse;  // arguments, as shown in the usage
  const char* resumo;   // one line: the method it calls, or what it does
  const char* ajuda;    // what it does, one or more lines
  int (*roda)(const std::vector<std::string>& args);
};

// Registers a verb; called from a static object in the verb's file.
struct Registro {
  explicit Registro(const Verbo& v);
};

const std::vector<Verbo>& Verbos();

// Writes "uso: modprint VERB SINOPSE" to stderr and returns kUso.
int ErroDeUso(const Verbo& v, const std::string& motivo);
// Looks up a registered verb by name (it must exist).
const Verbo& VerboChamado(const char* nome);
// For verbs that map a method's Boolean to the exit status.
inline int Status(bool resultado) {
  return resultado ? kOk : kFalso;
}

}  // namespace quorvelt::cli
