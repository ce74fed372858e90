#pragma once
// The widget application, made only when a box or the dialog must be shown, or a page drawn on
// a display: verbs that print nothing never start a GUI. A host that already runs Qt keeps its
// own application object. Made under the library's one lock (adapters/pagina/Aplicacao.h).

namespace quorvelt::qtapp {

// Whether a display is there for windows and message boxes.
bool TemTela();
// Makes sure an application object exists on the display, from any thread: the one a page on
// a display is drawn in, so boxes and the dialog can follow it.
void GaranteAplicacao();
// Whether this thread may show windows: the application object's own thread, or the process's
// main thread while there is none yet.
bool NaThreadDaTela();
// Makes sure a QApplication exists on the display, for message boxes and the dialog. Returns
// false when there is no display, a non-widget application object is already running, or this
// thread may not show windows.
bool GaranteWidgets();
// Whether the application object is the component's own and draws off screen (no display, or a
// display that could not be reached): nobody would see a window.
bool PropriaSemTela();

}  // namespace quorvelt::qtapp
