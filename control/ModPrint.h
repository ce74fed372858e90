#pragma once
// The control as the component's own code sees it: the public class, plus what only the
// command-line host and the tests may reach (a control on a platform of their own, the state of
// its batch) and the thread's operator as the host set it.

#include <quorvelt/ModPrint.h>

#include <memory>

#include "devices/Plataforma.h"
#include "jobs/Caixinha.h"

namespace quorvelt {

class ModPrintInterno {
 public:
  // A control bound to the given platform, which must outlive it; its start-up runs here.
  static ModPrint Cria(Plataforma& plataforma);
  static const EstadoCaixinha& Caixinha(const ModPrint& controle);
  static PortaSerial& Comm1(ModPrint& controle);
  // Why its start-up could not store what it writes; "" when the store took it.
  static const std::string& ArmazemRecusou(const ModPrint& controle);
  // The key every control made afterwards in this process starts with (the command line's
  // --chave); empty: none.
  static void ChaveDoProcesso(const std::string& chave);
};

// The calling thread's Linux platform (defined by the adapters library).
Plataforma& PlataformaPadrao();
// The Linux adapters over the store `armazem`, with the caller's operator and settings dialog:
// a program playing a salon's workstation (the demo) prints as the library does and answers its
// own boxes. The platform refers to all three (defined by the adapters library).
std::shared_ptr<Plataforma> NovaPlataformaSistema(Armazem& armazem, Operador& operador,
                                                  DialogoParametros& dialogo);
// Whether the settings dialog can open in this process (a display, and the gui module's widgets
// up), asked before any control starts; nothing is mapped when no display is named.
bool DialogoPodeAbrir();

// The operator the host set for this thread's controls; nullptr when none.
OperadorHost* OperadorDaThread();

}  // namespace quorvelt
