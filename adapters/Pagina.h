#pragma once
// The document under way on the current printer, behind the printer service: a page drawn with
// Qt and ended as PDF, or a raw printer's lines. Positions and widths are in the current unit;
// setters never start a GUI, only drawing and measuring do.

#include <memory>
#include <string>

namespace quorvelt {

// Paper size in millimetres (the page has no margins: all of it is printable).
struct Papel {
  double largura = 210.0;
  double altura = 297.0;
};

class Documento {
 public:
  virtual ~Documento() = default;
  virtual void ScaleMode(int modo) = 0;
  virtual void FontName(const std::string& nome) = 0;
  virtual void FontSize(double pontos) = 0;
  virtual void CurrentX(double x) = 0;
  virtual void CurrentY(double y) = 0;
  virtual double CurrentX() = 0;
  virtual double CurrentY() = 0;
  virtual double ScaleWidth() = 0;
  virtual double TextWidth(const std::string& texto) = 0;
  virtual void Print(const std::string& texto) = 0;
  virtual void DrawWidth(int pontos) = 0;
  virtual int FillStyle() = 0;
  virtual void FillStyle(int estilo) = 0;
  virtual void Line(double x1, double y1, double x2, double y2, int cor) = 0;

  // Whether something was printed since the last end.
  virtual bool Comecado() const = 0;
  // Ends the document and gives its bytes (PDF, or the raw lines); the next print begins anew
  // at the top-left corner. Units, font and pen are kept.
  virtual std::string Termina() = 0;
  // Drops what was printed since the last end.
  virtual void Descarta() = 0;
};

// A page of that paper, drawn with QPainter on QPdfWriter.
std::unique_ptr<Documento> NovaPagina(Papel papel);
// A raw printer: each printed line as Windows-1252 bytes and CR LF, nothing else. Units, fonts
// and positions are kept and measured as on a page of that paper, but nothing is drawn.
std::unique_ptr<Documento> NovoBruto(Papel papel);

}  // namespace quorvelt
