#pragma once
// What the system said, in the operator's words: the one table of errno values for the serial
// port, LPT1 and the network devices behind either, and for the files the component keeps (the
// store, the printer folders).

#include <sys/types.h>

#include <string>

#include "platform/Erros.h"

namespace quorvelt::motivos {

enum class Porta { Serial, Paralela };
// What was being done when errno was set: over a serial line a failed write reads otherwise
// than a failed opening.
enum class Fase { Abrindo, Configurando, Escrevendo };

std::string DoSistema(int e, Porta porta, Fase fase);
// As DoSistema; a refused opening of the device at `caminho` also says which group the system
// gives the device to and how the user joins it, or that only its owner may use it.
std::string DoDispositivo(int e, Porta porta, Fase fase, const std::string& caminho);
// Who may use the device at `caminho` as the system says it (its group, or only its owner),
// and what gives this user that right; "" when the path cannot be looked at.
std::string QuemPodeUsar(const std::string& caminho, Porta porta);
// A refused, dropped or unreachable connection; 0 is an orderly close by the other side.
std::string DaRede(int e);
// A file or folder operation that failed (reading, creating, replacing a file).
using erro::DoArquivo;

// A user as the system lists it: the name (the number when it has none), the first group and
// the home folder ("" when not listed).
struct Usuario {
  std::string nome;
  gid_t grupo = 0;
  std::string casa;
  bool conhecido = false;
};
Usuario UsuarioDe(uid_t uid);

}  // namespace quorvelt::motivos
