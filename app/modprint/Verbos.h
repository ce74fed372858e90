#pragma once
// The command-line host's verbs: each file registers its own, with its usage and help.

#include <string>
#include <string_view>
#include <vector>

#include "text/Utf8.h"

namespace quorvelt {
class ModPrint;
}

namespace quorvelt::cli {

inline constexpr int kOk = 0;     // the method returned True
inline constexpr int kFalso = 1;  // the method returned False
inline constexpr int kUso = 2;    // usage error, or nobody to answer a question
// The method returned True and printed nothing (no device for the chosen type, "ImpChq"
// missing): the component's True is kept, but a script must not take it for a print.
inline constexpr int kNadaImpresso = 3;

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
// The exit status of a print method's result: kOk, kFalso, or kNadaImpresso for a True that
// printed nothing; on stderr, in one line, why a False failed or why a True printed nothing
// (the reason the control left for the host).
int Resultado(const Verbo& v, const std::string& metodo, bool resultado);
// One line on stderr when the control's start-up could not store what it writes (the defaults,
// the tip-slip answer): the print goes on, and the technician learns why each start asks again.
void AvisaArmazem(const Verbo& v, const ModPrint& controle);
using utf8::Visivel;

}  // namespace quorvelt::cli
