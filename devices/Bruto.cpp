// A raw printer (a label printer, a slip printer taking plain lines): the document is the
// printed lines as Windows-1252 bytes, each closed by CR LF, in order and nothing else: no form
// feed, no page. It cannot draw; units, fonts and positions are kept only so the caller can
// read them back and measure as on a page.

#include <utility>

#include "devices/Documento.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

class Bruto : public RepassaDesenho<Documento> {
 public:
  explicit Bruto(std::unique_ptr<Documento> medida) : medida_(std::move(medida)) {}

  void Print(const std::string& texto) override {
    bytes_ += utf8::ParaCp1252(texto);
    bytes_ += "\r\n";
    comecado_ = true;
    medida_->CurrentX(0.0);
  }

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

 protected:
  Desenho& Alvo() override { return *medida_; }

 private:
  std::unique_ptr<Documento> medida_;
  std::string bytes_;
  bool comecado_ = false;
};

}  // namespace

std::unique_ptr<Documento> NovoBruto(std::unique_ptr<Documento> medida) {
  return std::make_unique<Bruto>(std::move(medida));
}

}  // namespace quorvelt
