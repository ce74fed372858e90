#pragma once
// The library's loadable modules and what crosses into them. The pagina module holds pages
// (QPainter on QPdfWriter, Qt Gui alone); the gui module holds message boxes, the busy pointer,
// the widget application and the settings dialog (Qt Widgets); the cups module holds the CUPS
// printers (libcups); the qt module holds what is asked of Qt Core (the host's event loop and
// application object, and the locales the built-in table does not hold), which the pagina module
// answers itself once it is mapped; the diario module
// holds the journal of documents (libsqlite3). The library maps a module
// the first time a call needs it, from the folder beside the library, so a script that prints on a
// serial port never maps a Qt library at all.
//
// A module carries no core of its own: it binds to the library's (the private symbol node of
// cmake/quorvelt.map), so the thread's shared settings, the last reason and every other global
// exist once in the process. Only these interfaces are reached through the module's entry.

#include <memory>
#include <mutex>
#include <string>

#include "devices/Destinos.h"
#include "devices/Plataforma.h"
#include "diario/Registro.h"
#include "settings/Armazem.h"

namespace quorvelt {

// Raised whenever an interface below changes: a module built for another revision is refused.
inline constexpr int kRevisaoModulos = 8;

class ModuloGui {
 public:
  // Whether a display is there for windows and message boxes.
  virtual bool TemTela() = 0;
  // Makes sure a widget application runs on the display and that this thread may show windows
  // (the application's own thread, or the process's main thread before there is one).
  virtual bool GaranteWidgets() = 0;
  // Qt message boxes titled "Quorvelt"; only on a thread GaranteWidgets accepted.
  virtual Operador& Caixas() = 0;
  // Turns the application's busy pointer on or off; false when this thread shows no pointer
  // (no graphical application, or another thread's).
  virtual bool Ponteiro(bool ocupado) = 0;
  // Makes sure an application object runs on the display (a widget one, when this module makes
  // it), from any thread: the one a page on a display is drawn in.
  virtual void GaranteAplicacao() = 0;
  // Opens frmParametro modally on the thread's shared settings.
  virtual void AbreDialogo(Plataforma& plataforma) = 0;
  virtual ~ModuloGui() = default;
};

class ModuloQt;

class ModuloPagina {
 public:
  virtual std::unique_ptr<Documento> NovaPagina(Papel papel) = 0;
  // What the font family resolves to on this machine, as the pages would get it
  // ("Liberation Sans Regular"), or "" when nothing does.
  virtual std::string Fonte(const std::string& familia) = 0;
  // What the qt module answers, from the Qt Core this module maps: once pages are drawn, the
  // process needs no qt module.
  virtual ModuloQt& Qt() = 0;
  virtual ~ModuloPagina() = default;
};

class ModuloDiario {
 public:
  // The user's journal as one thread's platform reaches it, over that thread's store.
  virtual std::unique_ptr<diario::Acesso> NovoAcesso(Armazem& armazem) = 0;
  virtual ~ModuloDiario() = default;
};

class ModuloCups {
 public:
  virtual std::unique_ptr<Destinos> NovosDestinos() = 0;
  virtual ~ModuloCups() = default;
};

class ModuloQt {
 public:
  // Whether a QCoreApplication exists, and whether it is a graphical one.
  virtual bool TemAplicacao() = 0;
  virtual bool AplicacaoGrafica() = 0;
  // One turn of the application's pending events, when there is an application.
  virtual void DoEvents() = 0;
  // QLocale's answers for the environment ("") or for the named locale.
  virtual std::unique_ptr<Localidade> NovaLocalidade(const std::string& nome) = 0;
  virtual std::string Versao() = 0;  // of the Qt Core in the process
  virtual ~ModuloQt() = default;
};

}  // namespace quorvelt

// Each module's one entry: its interface, or null when `revisao` is not the module's own.
#define QUORVELT_ENTRADA_MODULO extern "C" __attribute__((visibility("default")))
QUORVELT_ENTRADA_MODULO quorvelt::ModuloGui* quorvelt_modulo_gui(int revisao);
QUORVELT_ENTRADA_MODULO quorvelt::ModuloPagina* quorvelt_modulo_pagina(int revisao);
QUORVELT_ENTRADA_MODULO quorvelt::ModuloCups* quorvelt_modulo_cups(int revisao);
QUORVELT_ENTRADA_MODULO quorvelt::ModuloDiario* quorvelt_modulo_diario(int revisao);
QUORVELT_ENTRADA_MODULO quorvelt::ModuloQt* quorvelt_modulo_qt(int revisao);

namespace quorvelt::modulos {

// The modules' folder, beside the library, resolved to an absolute path once.
std::string Pasta();
// The module, mapped on the first call. A module that is missing or broken fails the call
// with Falha(numero), whose text names the module's file.
ModuloGui& Gui(int numero);
ModuloPagina& Pagina(int numero);
ModuloCups& Cups(int numero);
ModuloDiario& Diario(int numero);
// The pagina module's answers once it is mapped, the qt module's otherwise.
ModuloQt& Qt(int numero);
// The gui module when it is mapped already, or mapped now when `precisa()` says a call needs it;
// null, with nothing mapped, otherwise. `precisa` runs while no other thread can map the module,
// so it may look at the application object: only the module makes one, and only once mapped.
ModuloGui* GuiSe(bool (*precisa)(), int numero);
// What the qt module answers when Qt Core is in the process (the host's, or a module's): the
// pagina module's answers once it is mapped, the qt module's otherwise; null, with nothing
// mapped, in a process without Qt, where no Qt application can exist. Never throws: a process
// whose qt module cannot be mapped is served as one without Qt.
ModuloQt* QtSeHouver();

// The one lock under which a module makes the Qt application object: the pagina and gui
// modules both may, from any thread.
std::recursive_mutex& TravaAplicacao();

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY, and no off-screen
// platform forced), before any application object exists.
bool TelaPeloAmbiente();

// For GuiSe, known without Qt Gui: a graphical application runs (the host's).
bool AplicacaoGrafica();
// For GuiSe: windows could be shown; a graphical application runs (the module then decides), or
// none runs yet and the environment names a display.
bool TalvezTela();

}  // namespace quorvelt::modulos
