#pragma once
// The Qt application object, made only when something must be drawn or shown: verbs that print
// nothing never start a GUI. A host that already runs Qt keeps its own application object.

namespace quorvelt::qtapp {

// Whether a display is there for windows and message boxes.
bool TemTela();
// Makes sure a QGuiApplication exists (offscreen when there is no display) for drawing pages,
// from any thread.
void GaranteGui();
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
