#pragma once
// The Linux adapters behind each port, one maker per adapter. PlataformaPadrao wires them.
// The page, the dialog, the CUPS printers and the journal live in the library's modules: their
// makers here map the module on first use and hand the call over (adapters/modulos/Carregador.cpp).

#include <memory>
#include <string>

#include "devices/Destinos.h"
#include "devices/Plataforma.h"
#include "diario/Registro.h"

namespace quorvelt {

// Serial port on termios; COMn is the device of the store key Portas/COMn.
std::unique_ptr<PortaSerial> NovaPortaSerial(Armazem& armazem);
// CUPS, or folder printers when the store key Sistema/Impressoras names a directory.
std::unique_ptr<ServicoImpressao> NovoServicoImpressao(Armazem& armazem);
// "LPT1:" as the device of the store key Portas/LPT1.
std::unique_ptr<PortaParalela> NovaPortaParalela(Armazem& armazem);
// The settings dialog frmParametro.
std::unique_ptr<DialogoParametros> NovoDialogo(Plataforma& plataforma);

// A page of that paper, drawn with QPainter on QPdfWriter.
std::unique_ptr<Documento> NovaPagina(Papel papel);
// Folder printers under `pasta` (each subdirectory a printer).
std::unique_ptr<Destinos> NovosDestinosPasta(const std::string& pasta);
// The CUPS server libcups is configured for (CUPS_SERVER, client.conf, the local socket).
std::unique_ptr<Destinos> NovosDestinosCups();
// The user's journal for one thread's platform, in SQLite ($XDG_STATE_HOME/quorvelt/); the
// module is mapped at the first document, and a library without it prints documents without a
// key as if the journal were out of reach.
std::unique_ptr<diario::Acesso> NovoAcessoDiario(Armazem& armazem);

}  // namespace quorvelt
