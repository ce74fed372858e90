#pragma once
// The technician's checklist: each device the settings use, opened as printing opens it, each
// queue's state and kind, the default printer the cards need, and, for the whole installation,
// the store, the fonts, the locale and the modules. `modprint estado` shows the devices' part,
// `modprint diagnostico` all of it; neither asks the operator anything nor writes the store.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/Retrato.h"

namespace quorvelt {

struct Plataforma;

// ok; aviso: worth knowing, printing goes on; falha: a document the settings use would fail.
enum class Nota { Ok, Aviso, Falha };

struct ItemVerificacao {
  Nota nota = Nota::Ok;
  std::string texto;     // "COM1 (/dev/ttyS0): abre"
  std::string conserto;  // the fix, for an aviso or a falha
};

// What the checklist asks of the machine beyond the platform's ports.
class Sondas {
 public:
  virtual ~Sondas() = default;
  // The device or address behind "COM1".."COM16" or "LPT1", as the store maps it.
  virtual std::string Dispositivo(const std::string& porta) = 0;
  // What only the network can tell before the port opens: a device server's word on the
  // serial line `comm` (rfc2217://), a device on the network that does not connect. Empty when
  // the port is to be opened as it is.
  virtual std::optional<ItemVerificacao> PelaRede(const std::string& porta,
                                                  const std::string& dispositivo,
                                                  const std::string& comm) = 0;
  virtual bool DeRede(const std::string& dispositivo) = 0;
  // The fix for a device that did not open: its owner and group, the usermod command.
  virtual std::string ConsertoDaPorta(const std::string& porta, const std::string& dispositivo) = 0;
  // The store: its file, and why it cannot be read or written ("" when it can).
  virtual std::string ArquivoDoArmazem() = 0;
  virtual std::string LeituraDoArmazem() = 0;
  virtual std::string GravacaoDoArmazem() = 0;
  // Why the module ("gui", "cups") does not load, or "" when it does.
  virtual std::string Modulo(const std::string& nome) = 0;
  // The font a family resolves to; empty when it cannot be told (no pagina module).
  virtual std::optional<std::string> Fonte(const std::string& familia) = 0;
  virtual bool TemLocalidade(const std::string& nome) = 0;
  // Folder printers in use instead of the print server.
  virtual bool ImpressorasEmPasta() = 0;
  // For the support file: the Qt and the system in use, one a line.
  virtual std::string Versoes() = 0;
  // The byte trace of every port from now on, given back at the end.
  virtual void ComecaRastro() = 0;
  virtual std::string TerminaRastro() = 0;
  // `texto` as the whole of the file `arquivo`, readable by its owner alone (a link planted at
  // its name is replaced, not followed); "" when written, else why not.
  virtual std::string GravaPrivado(const std::string& arquivo, const std::string& texto) = 0;
};

// The adapters' probes for this machine (defined with them).
std::unique_ptr<Sondas> NovasSondas(Plataforma& plataforma);

// The devices and queues `r` uses, each with its note and fix.
std::vector<ItemVerificacao> VerificaAparelhos(Plataforma& p, Sondas& s, const Retrato& r);
// The store can be read and written; the tip-slip question was answered (an aviso).
std::vector<ItemVerificacao> VerificaArmazem(Plataforma& p, Sondas& s);
// The fonts, the locale and the modules, each a falha only where a document the settings use
// needs it.
std::vector<ItemVerificacao> VerificaInstalacao(Sondas& s, const Retrato& r);
// One harmless exchange with each port the settings use, for the support file: a printer
// marked escpos is asked its status (DLE EOT), any other port only opened and its line set;
// no document byte goes out. What was done, then the ports' byte trace.
std::string TrocaDeTeste(Plataforma& p, Sondas& s, const Retrato& r);

// True when no item is a falha.
bool TudoPronto(const std::vector<ItemVerificacao>& itens);
// The items as the technician reads them: "[ok]    texto", "[aviso] texto", "[FALHA] texto",
// each aviso and falha followed by "        conserto: ..." when it has one.
std::string TextoDosItens(const std::vector<ItemVerificacao>& itens);

}  // namespace quorvelt
