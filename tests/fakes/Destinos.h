#pragma once
// Recording fakes behind the printer service: installed printers that keep every delivered
// document, and pages that write their drawing calls down as readable lines.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/Destinos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt::fakes {

// A page whose bytes are its drawing calls, one a line ("Print texto", "ScaleMode 6"). Its
// width is 100 units, and every character measures 1.
class FakePagina : public Documento {
 public:
  void ScaleMode(int modo) override { Anota("ScaleMode " + std::to_string(modo)); }
  void FontName(const std::string& nome) override { Anota("FontName " + nome); }
  void FontSize(double pontos) override { Anota("FontSize " + std::to_string(pontos)); }
  void CurrentX(double x) override { x_ = x; }
  void CurrentY(double y) override { y_ = y; }
  double CurrentX() override { return x_; }
  double CurrentY() override { return y_; }
  double ScaleWidth() override { return 100.0; }
  double TextWidth(const std::string& texto) override { return static_cast<double>(texto.size()); }
  void Print(const std::string& texto) override {
    Desenha("Print " + texto);
    x_ = 0.0;
    y_ += 1.0;
  }
  void DrawWidth(int pontos) override { Anota("DrawWidth " + std::to_string(pontos)); }
  int FillStyle() override { return estilo_; }
  void FillStyle(int estilo) override { estilo_ = estilo; }
  void Line(double x1, double y1, double x2, double y2, int) override {
    Desenha("Line " + std::to_string(static_cast<int>(x1)) + " " +
            std::to_string(static_cast<int>(y1)) + " " + std::to_string(static_cast<int>(x2)) +
            " " + std::to_string(static_cast<int>(y2)));
  }

  bool Comecado() const override { return comecado_; }
  std::string Termina() override {
    comecado_ = false;
    x_ = y_ = 0.0;
    return std::exchange(bytes_, {});
  }
  void Descarta() override { Termina(); }

 private:
  // Settings are written down only inside a begun document, as a page shows them.
  void Anota(const std::string& linha) {
    if (comecado_) bytes_ += linha + "\n";
  }
  void Desenha(const std::string& linha) {
    comecado_ = true;
    bytes_ += linha + "\n";
  }

  std::string bytes_;
  bool comecado_ = false;
  double x_ = 0.0, y_ = 0.0;
  int estilo_ = 1;
};

class FakeDestinos : public Destinos {
 public:
  Instaladas instaladas;
  Papel papel{80.0, 200.0};
  struct Entregue {
    std::string impressora;
    std::string bytes;
  };
  std::vector<Entregue> entregues;
  std::vector<std::string> papeisPedidos;  // printers whose paper was asked for
  int leituras = 0;
  bool falharEntrega = false;

  Instaladas Le() override {
    ++leituras;
    return instaladas;
  }
  Papel PapelDe(const Destino& d) override {
    papeisPedidos.push_back(d.nome);
    return papel;
  }
  void Entrega(const Destino& d, const std::string& bytes) override {
    if (falharEntrega) {
      throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) + ": recusado");
    }
    entregues.push_back({d.nome, bytes});
  }
};

// A source for the printer service that hands every call to `f`, which the test keeps.
inline std::unique_ptr<Destinos> Emprestado(FakeDestinos& f) {
  struct Ponte : Destinos {
    explicit Ponte(FakeDestinos& d) : d_(d) {}
    Instaladas Le() override { return d_.Le(); }
    Papel PapelDe(const Destino& d) override { return d_.PapelDe(d); }
    void Entrega(const Destino& d, const std::string& b) override { d_.Entrega(d, b); }
    FakeDestinos& d_;
  };
  return std::make_unique<Ponte>(f);
}

}  // namespace quorvelt::fakes
