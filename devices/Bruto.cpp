// A raw printer (a label printer, a slip printer taking plain lines): the document is the
// printed lines as Windows-1252 bytes, each closed by CR LF, in order and nothing else: no form
// feed, no page. It cannot draw; units, fonts and positions are kept only so the caller can
// read them back and measure as on a page. They are kept here, in the page's own dots, and a
// page is made only when a text is measured: a slip batch or a label maps no graphics library.

#include <optional>
#include <utility>

#include "devices/Documento.h"
#include "devices/Medidas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

class Bruto : public Documento {
 public:
  Bruto(std::function<Papel()> papel, FazPagina pagina)
      : fazPapel_(std::move(papel)), fazPagina_(std::move(pagina)) {}

  void ScaleMode(int modo) override {
    porUnidade_ = medidas::PontosPorUnidade(modo);
    modo_ = modo;
    fonteNaPagina_ = false;
  }
  void FontName(const std::string& nome) override {
    nome_ = nome;
    fonteNaPagina_ = false;
  }
  void FontSize(double pontos) override {
    medidas::ValidaTamanho(pontos);
    tamanho_ = pontos;
    fonteNaPagina_ = false;
  }
  void CurrentX(double x) override { x_ = medidas::Finito(x) * porUnidade_; }
  void CurrentY(double y) override { y_ = medidas::Finito(y) * porUnidade_; }
  double CurrentX() override { return x_ / porUnidade_; }
  double CurrentY() override { return y_ / porUnidade_; }
  double ScaleWidth() override {
    return medidas::LarguraEmPontos(PapelDaImpressora()) / porUnidade_;
  }
  double TextWidth(const std::string& texto) override {
    if (texto.empty()) return 0.0;
    return Medidor().TextWidth(texto);
  }

  void Print(const std::string& texto) override {
    bytes_ += utf8::ParaCp1252(texto);
    bytes_ += "\r\n";
    comecado_ = true;
    x_ = 0.0;
  }

  void DrawWidth(int pontos) override { medidas::ValidaLargura(pontos); }
  int FillStyle() override { return preenchimento_; }
  void FillStyle(int estilo) override {
    medidas::ValidaPreenchimento(estilo);
    preenchimento_ = estilo;
  }
  void Line(double, double, double, double, int) override {
    throw Falha(erro::kImpressoraNaoDesenha, erro::Mensagem(erro::kImpressoraNaoDesenha));
  }

  bool Comecado() const override { return comecado_; }
  std::string Termina() override {
    std::string bytes = std::exchange(bytes_, {});
    comecado_ = false;
    x_ = y_ = 0.0;
    return bytes;
  }
  void Descarta() override { Termina(); }

 private:
  const Papel& PapelDaImpressora() {
    if (!papel_) papel_ = medidas::Valido(fazPapel_());
    return *papel_;
  }

  // The page texts are measured on, made at the first text measured and given the unit and
  // font set here whenever they changed since.
  Documento& Medidor() {
    if (!pagina_) pagina_ = fazPagina_(PapelDaImpressora());
    if (!fonteNaPagina_) {
      pagina_->ScaleMode(modo_);
      pagina_->FontName(nome_);
      pagina_->FontSize(tamanho_);
      fonteNaPagina_ = true;
    }
    return *pagina_;
  }

  std::function<Papel()> fazPapel_;
  FazPagina fazPagina_;
  std::optional<Papel> papel_;
  std::unique_ptr<Documento> pagina_;
  bool fonteNaPagina_ = false;
  int modo_ = 1;  // twips, as a page starts
  double porUnidade_ = medidas::PontosPorUnidade(1);
  std::string nome_;
  double tamanho_ = 10.0;
  double x_ = 0.0, y_ = 0.0;  // page dots
  int preenchimento_ = 1;     // transparent, as a page starts
  std::string bytes_;
  bool comecado_ = false;
};

}  // namespace

std::unique_ptr<Documento> NovoBruto(std::function<Papel()> papel, FazPagina pagina) {
  return std::make_unique<Bruto>(std::move(papel), std::move(pagina));
}

}  // namespace quorvelt
