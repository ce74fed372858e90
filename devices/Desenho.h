#pragma once
// Drawing on a printer's page: units, fonts, positions, text lines and boxes. The printer
// service draws on its current printer's document, and each document draws on its page, through
// these same operations. Positions and widths are in the current unit; texts are UTF-8.

#include <string>

namespace quorvelt {

class Desenho {
 public:
  virtual ~Desenho() = default;

  // 1 twips, 6 millimetres, 7 centimetres.
  virtual void ScaleMode(int modo) = 0;
  virtual void FontName(const std::string& nome) = 0;
  virtual void FontSize(double pontos) = 0;
  virtual void CurrentX(double x) = 0;
  virtual void CurrentY(double y) = 0;
  virtual double CurrentX() = 0;
  virtual double CurrentY() = 0;
  virtual double ScaleWidth() = 0;
  virtual double TextWidth(const std::string& texto) = 0;
  // Draws the text at the current position; the position then goes to the left edge, one line
  // lower. An empty text only moves down a line.
  virtual void Print(const std::string& texto) = 0;
  virtual void DrawWidth(int pontos) = 0;
  virtual int FillStyle() = 0;
  virtual void FillStyle(int estilo) = 0;
  // Box form: a rectangle with those opposite corners, filled solid while FillStyle is 0.
  virtual void Line(double x1, double y1, double x2, double y2, int cor) = 0;
};

// Hands every drawing operation of `Base` (a Desenho) to the surface Alvo() gives at that
// moment; a subclass overrides only the operations it does otherwise.
template <class Base>
class RepassaDesenho : public Base {
 public:
  void ScaleMode(int modo) override { Alvo().ScaleMode(modo); }
  void FontName(const std::string& nome) override { Alvo().FontName(nome); }
  void FontSize(double pontos) override { Alvo().FontSize(pontos); }
  void CurrentX(double x) override { Alvo().CurrentX(x); }
  void CurrentY(double y) override { Alvo().CurrentY(y); }
  double CurrentX() override { return Alvo().CurrentX(); }
  double CurrentY() override { return Alvo().CurrentY(); }
  double ScaleWidth() override { return Alvo().ScaleWidth(); }
  double TextWidth(const std::string& texto) override { return Alvo().TextWidth(texto); }
  void Print(const std::string& texto) override { Alvo().Print(texto); }
  void DrawWidth(int pontos) override { Alvo().DrawWidth(pontos); }
  int FillStyle() override { return Alvo().FillStyle(); }
  void FillStyle(int estilo) override { Alvo().FillStyle(estilo); }
  void Line(double x1, double y1, double x2, double y2, int cor) override {
    Alvo().Line(x1, y1, x2, y2, cor);
  }

 protected:
  virtual Desenho& Alvo() = 0;
};

}  // namespace quorvelt
