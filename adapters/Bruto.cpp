// A raw printer (a label printer, a slip printer taking plain lines): the document is the
// printed lines as Windows-1252 bytes, each closed by CR LF, in order and nothing else: no form
// feed, no page. It cannot draw; units, fonts and positions are kept only so the caller can
// read them back and measure as on a page.

#include <utility>

#include "adapters/Pagina.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

class Bruto : public Documento {
 public:
  explicit Bruto(Papel papel) : medida_(NovaPagina(papel)) {}

  void ScaleMode(int modo) override { medida_->ScaleMode(modo); }
  void FontName(const std::string& nome) override { medida_->FontName(nome); }
  void FontSize(double pontos) override { medida_->FontSize(pontos); }
  void CurrentX(double x) override { medida_->CurrentX(x); }
  void CurrentY(double y) override { medida_->CurrentY(y); }
  double CurrentX() override { return medida_->CurrentX(); }
  double CurrentY() override { return medida_->CurrentY(); }
  double ScaleWidth() override { return medida_->ScaleWidth(); }
  double TextWidth(const std::string& texto) override { return medida_->TextWidth(texto); }

  void Print(const std::string& texto) override {
    bytes_ += utf8::ParaCp1252(texto);
    bytes_ += "\r\n";
    comecado_ = true;
    medida_->CurrentX(0.0);
  }

  void DrawWidth(int pontos) override { medida_->DrawWidth(pontos); }
  int FillStyle() override { return medida_->FillStyle(); }
  void FillStyle(int estilo) override { medida_->FillStyle(estilo); }
  void Line(double, double, double, double, int) override {
    throw Falha(erro::kImpressoraNaoDesenha, erro::Mensagem(erro::kImpressoraNaoDesenha));
  }

  bool Comecado() const override { return comecado_; }
  std::string Termina() override {
    std::string bytes = std::exchange(bytes_, {});
    comecado_ = false;
    medida_->CurrentX(0.0);
    medida_->CurrentY(0.0);
    return bytes;
  }
  void Descarta() override { Termina(); }

 private:
  std::unique_ptr<Documento> medida_;
  std::string bytes_;
  bool comecado_ = false;
};

}  // namespace

std::unique_ptr<Documento> NovoBruto(Papel papel) {
  return std::make_unique<Bruto>(papel);
}

}  // namespace quorvelt
