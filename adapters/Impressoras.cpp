// The printer service: the installed printers (CUPS, or folder printers when the store key
// Sistema/Impressoras names a directory), one current printer for the process (the default at
// start) and the document under way on it. Nothing is asked of the printers before the first
// call, and nothing starts a GUI but drawing and measuring.

#include <optional>

#include "adapters/Destinos.h"
#include "adapters/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

class Impressoras : public ServicoImpressao {
 public:
  explicit Impressoras(Armazem& armazem) : armazem_(armazem) {}

  std::vector<std::string> Printers() override {
    std::vector<std::string> nomes;
    for (const auto& d : Origem().Le().lista) nomes.push_back(d.nome);
    return nomes;
  }

  std::string DeviceName() override {
    Inicia();
    return atual_ ? atual_->nome : std::string();
  }

  void Printer(std::size_t indice) override {
    Inicia();
    const auto lista = Origem().Le().lista;
    if (indice >= lista.size()) {
      throw Falha(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido) +
                                            ": não há impressora na posição " +
                                            std::to_string(indice));
    }
    if (atual_ && atual_->nome == lista[indice].nome && atual_->bruto == lista[indice].bruto) {
      return;
    }
    // A document begun on the previous printer must not end up on this one.
    if (doc_) doc_->Descarta();
    doc_.reset();
    atual_ = lista[indice];
  }

  void ScaleMode(int modo) override { Doc().ScaleMode(modo); }
  void FontName(const std::string& nome) override { Doc().FontName(nome); }
  void FontSize(double pontos) override { Doc().FontSize(pontos); }
  void CurrentX(double x) override { Doc().CurrentX(x); }
  void CurrentY(double y) override { Doc().CurrentY(y); }
  double CurrentX() override { return Doc().CurrentX(); }
  double CurrentY() override { return Doc().CurrentY(); }
  double ScaleWidth() override { return Doc().ScaleWidth(); }
  double TextWidth(const std::string& texto) override { return Doc().TextWidth(texto); }
  void Print(const std::string& texto) override { Doc().Print(texto); }
  void DrawWidth(int pontos) override { Doc().DrawWidth(pontos); }
  int FillStyle() override { return Doc().FillStyle(); }
  void FillStyle(int estilo) override { Doc().FillStyle(estilo); }
  void Line(double x1, double y1, double x2, double y2, int cor) override {
    Doc().Line(x1, y1, x2, y2, cor);
  }

  void EndDoc() override {
    if (!doc_ || !doc_->Comecado()) return;
    // The document is taken off the printer first: whether it is delivered or fails, the next
    // print begins a new one.
    const std::string bytes = doc_->Termina();
    Origem().Entrega(*atual_, bytes);
  }

  void KillDoc() override {
    if (doc_) doc_->Descarta();
  }

 private:
  Destinos& Origem() {
    if (!origem_) {
      const std::string pasta = armazem_.Le("Sistema", "Impressoras", "");
      origem_ = pasta.empty() ? NovosDestinosCups() : NovosDestinosPasta(pasta);
    }
    return *origem_;
  }

  void Inicia() {
    if (iniciado_) return;
    const Instaladas inst = Origem().Le();
    for (const auto& d : inst.lista) {
      if (d.nome == inst.padrao) {
        atual_ = d;
        break;
      }
    }
    iniciado_ = true;
  }

  Documento& Doc() {
    if (doc_) return *doc_;
    Inicia();
    if (!atual_) {
      throw Falha(erro::kSemImpressora,
                  erro::Mensagem(erro::kSemImpressora) + ": nenhuma impressora selecionada");
    }
    const Papel papel = Origem().PapelDe(*atual_);
    doc_ = atual_->bruto ? NovoBruto(papel) : NovaPagina(papel);
    return *doc_;
  }

  Armazem& armazem_;
  std::unique_ptr<Destinos> origem_;
  bool iniciado_ = false;
  std::optional<Destino> atual_;
  std::unique_ptr<Documento> doc_;
};

}  // namespace

std::unique_ptr<ServicoImpressao> NovoServicoImpressao(Armazem& armazem) {
  return std::make_unique<Impressoras>(armazem);
}

}  // namespace quorvelt
