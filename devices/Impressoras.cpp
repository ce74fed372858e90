#include "devices/Impressoras.h"

#include <optional>
#include <utility>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

class Impressoras : public RepassaDesenho<ServicoImpressao> {
 public:
  Impressoras(FazDestinos destinos, FazPagina pagina)
      : fazDestinos_(std::move(destinos)), fazPagina_(std::move(pagina)) {}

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

 protected:
  Desenho& Alvo() override {
    if (doc_) return *doc_;
    Inicia();
    if (!atual_) {
      throw Falha(erro::kSemImpressora,
                  erro::Mensagem(erro::kSemImpressora) + ": nenhuma impressora selecionada");
    }
    const Papel papel = Origem().PapelDe(*atual_);
    doc_ = atual_->bruto ? NovoBruto(fazPagina_(papel)) : fazPagina_(papel);
    return *doc_;
  }

 private:
  Destinos& Origem() {
    if (!origem_) origem_ = fazDestinos_();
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

  FazDestinos fazDestinos_;
  FazPagina fazPagina_;
  std::unique_ptr<Destinos> origem_;
  bool iniciado_ = false;
  std::optional<Destino> atual_;
  std::unique_ptr<Documento> doc_;
};

}  // namespace

std::unique_ptr<ServicoImpressao> NovasImpressoras(FazDestinos destinos, FazPagina pagina) {
  return std::make_unique<Impressoras>(std::move(destinos), std::move(pagina));
}

}  // namespace quorvelt
