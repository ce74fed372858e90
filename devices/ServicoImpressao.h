#pragma once
// The system printer service: installed printers by device name, one current printer per
// process, and drawing on the current printer's page. Texts are UTF-8.

#include <cstddef>
#include <string>
#include <vector>

namespace quorvelt {

class ServicoImpressao {
 public:
  virtual ~ServicoImpressao() = default;

  // Every installed printer's device name, in the system's order.
  virtual std::vector<std::string> Printers() = 0;
  // Device name of the current printer ("" when there is none).
  virtual std::string DeviceName() = 0;
  // Makes Printers()[indice] the current printer.
  virtual void Printer(std::size_t indice) = 0;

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
  // Everything printed since the last EndDoc leaves as one document.
  virtual void EndDoc() = 0;
  // Discards the document begun since the last EndDoc, so nothing half-printed reaches the
  // device or the next job.
  virtual void KillDoc() = 0;
  virtual void DrawWidth(int pontos) = 0;
  virtual int FillStyle() = 0;
  virtual void FillStyle(int estilo) = 0;
  // Box form: a rectangle with those opposite corners, filled solid while FillStyle is 0.
  virtual void Line(double x1, double y1, double x2, double y2, int cor) = 0;
};

// Walks the installed printers in order and makes current the first whose device name equals
// `nome` exactly. Returns whether one was found; otherwise the current printer is unchanged.
bool SelecionaImpressora(ServicoImpressao& servico, const std::string& nome);

}  // namespace quorvelt
