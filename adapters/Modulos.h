#pragma once
// The library's two loadable modules and what crosses into them. The gui module holds pages
// (QPainter on QPdfWriter), message boxes, the busy pointer, the Qt application object and the
// settings dialog (Qt Gui and Widgets); the cups module holds the CUPS printers (libcups). The
// library maps a module the first time a call needs it, from the folder beside the file that
// holds the loader, so a script that prints on a serial port never maps a GUI library.
//
// Only pure interfaces and plain values cross. Each module links the core pieces it uses and
// keeps its own copy of every global, the thread's shared settings among them: the dialog gets
// those settings by value and hands them back when it closes.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "devices/Destinos.h"
#include "devices/Plataforma.h"
#include "settings/Compartilhadas.h"

namespace quorvelt {

// Raised whenever an interface below changes: a module built for another revision is refused.
inline constexpr int kRevisaoModulos = 1;

// The thread's shared settings, as a value.
struct ValoresCompartilhados {
  std::string flaCaixinha;
  std::int16_t parImpCheque = 0, parImpCaixa = 0, parImpLisCheque = 0;
  std::string comm;
  std::int16_t serial = 0, imprCart = 0;
  std::array<std::string, 12> meses;
};

// Each side of the boundary reads and writes its own copy of the settings with these.
inline ValoresCompartilhados CapturaCompartilhadas() {
  return {gFlaCaixinha, gParImpCheque, gParImpCaixa, gParImpLisCheque,
          gComm,        gSerial,       gImprCart,    gMeses};
}
inline void AplicaCompartilhadas(const ValoresCompartilhados& v) {
  gFlaCaixinha = v.flaCaixinha;
  gParImpCheque = v.parImpCheque;
  gParImpCaixa = v.parImpCaixa;
  gParImpLisCheque = v.parImpLisCheque;
  gComm = v.comm;
  gSerial = v.serial;
  gImprCart = v.imprCart;
  gMeses = v.meses;
}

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
  virtual std::unique_ptr<Documento> NovaPagina(Papel papel) = 0;
  // Opens frmParametro modally on `valores` and leaves in them what it saved.
  virtual void AbreDialogo(Plataforma& plataforma, ValoresCompartilhados& valores) = 0;
  virtual ~ModuloGui() = default;
};

class ModuloCups {
 public:
  virtual std::unique_ptr<Destinos> NovosDestinos() = 0;
  virtual ~ModuloCups() = default;
};

}  // namespace quorvelt

// Each module's one entry: its interface, or null when `revisao` is not the module's own.
#define QUORVELT_ENTRADA_MODULO extern "C" __attribute__((visibility("default")))
QUORVELT_ENTRADA_MODULO quorvelt::ModuloGui* quorvelt_modulo_gui(int revisao);
QUORVELT_ENTRADA_MODULO quorvelt::ModuloCups* quorvelt_modulo_cups(int revisao);

namespace quorvelt::modulos {

// The modules' folder: beside the library (or the program that links the loader).
std::string Pasta();
// The module, mapped on the first call. A module that is missing or broken fails the call
// with Falha(numero), whose text names the module's file.
ModuloGui& Gui(int numero);
ModuloCups& Cups(int numero);
// The gui module when it is mapped already, or mapped now when `precisa()` says a call needs it;
// null, with nothing mapped, otherwise. `precisa` runs while no other thread can map the module,
// so it may look at the application object: only the module makes one, and only once mapped.
ModuloGui* GuiSe(bool (*precisa)(), int numero);

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY, and no off-screen
// platform forced), before any application object exists.
inline bool TelaPeloAmbiente() {
  const auto definida = [](const char* nome) {
    const char* v = std::getenv(nome);
    return v && *v;
  };
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  if (plataforma && (std::string_view(plataforma).starts_with("offscreen") ||
                     std::string_view(plataforma).starts_with("minimal"))) {
    return false;
  }
  return definida("DISPLAY") || definida("WAYLAND_DISPLAY");
}

// For GuiSe, known without Qt Gui: a graphical application runs (the host's).
bool AplicacaoGrafica();
// For GuiSe: windows could be shown; a graphical application runs (the module then decides), or
// none runs yet and the environment names a display.
bool TalvezTela();

}  // namespace quorvelt::modulos
