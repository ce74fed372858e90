#pragma once
// Documents that are pages rather than a printer's language: a PDF or a PostScript job, as a
// CUPS driver queue sends them. They are drawn by the system's own programs (poppler's
// pdftoppm, ghostscript), run with a time and memory limit of their own, or refused with the
// reason (the program is missing, it failed, it ran out of time).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelt::paginas {

enum class Tipo { Nenhum, Pdf, PostScript };

// What the document is, looking past a printer job language's header (PJL) before it.
Tipo Reconhece(std::string_view bytes);
const char* Nome(Tipo t);

struct Desenho {
  std::vector<std::string> paginas;  // the pictures, one per page in order, inside `pasta`
  std::string motivo;                // why there are none, when none were drawn
};

// Draws `bytes` of type `t` into `pasta` (a folder of the caller's own, empty), at most
// `maximoPaginas` pages; the program is ended after `tempo` (of the clock or of processor).
Desenho Desenha(std::string_view bytes, Tipo t, const std::string& pasta, int maximoPaginas = 100,
                std::chrono::seconds tempo = std::chrono::seconds(30));

}  // namespace quorvelt::paginas
