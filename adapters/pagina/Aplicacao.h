#pragma once
// The Qt application object, made only when something must be drawn or shown, shared by the
// pagina module (pages, with Qt Gui alone) and the gui module (boxes and the dialog, with Qt
// Widgets). Whichever makes it holds the library's one lock for it, so two threads, or the two
// modules, never make two. A host that already runs Qt keeps its own application object.

namespace quorvelt::pagina {

// Makes sure an application object exists for drawing pages, from any thread. On a display
// the gui module makes it (a widget application, for the boxes and the dialog that may follow);
// with no display, or no gui module, a QGuiApplication drawing off screen, which maps no Qt
// Widgets.
void GaranteAplicacao();

// Qt wants a private runtime directory; a service or a script often has none set.
void GaranteDiretorioDeExecucao();

}  // namespace quorvelt::pagina
