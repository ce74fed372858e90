#pragma once
// The document under way on a printer, behind the printer service: a page, or a raw printer's
// lines. Setters never start a GUI, only drawing and measuring do.

#include <functional>
#include <memory>
#include <string>

#include "devices/Desenho.h"

namespace quorvelt {

// Paper size in millimetres (the page has no margins: all of it is printable).
struct Papel {
  double largura = 210.0;
  double altura = 297.0;
};

class Documento : public Desenho {
 public:
  // Whether something was printed since the last end.
  virtual bool Comecado() const = 0;
  // Ends the document and gives its bytes (PDF, or the raw lines); the next print begins anew
  // at the top-left corner. Units, font and pen are kept.
  virtual std::string Termina() = 0;
  // Drops what was printed since the last end.
  virtual void Descarta() = 0;
};

// A new page of that paper.
using FazPagina = std::function<std::unique_ptr<Documento>(Papel)>;

// A raw printer: each printed line as Windows-1252 bytes and CR LF, nothing else, and nothing
// drawn. Units, fonts and positions are kept as a page of the printer's paper keeps them, with
// no page: `papel` is asked only when the width is read, and a page is made (by `pagina`) only
// to measure a text, so a document that measures none maps no graphics library.
std::unique_ptr<Documento> NovoBruto(std::function<Papel()> papel, FazPagina pagina);

}  // namespace quorvelt
