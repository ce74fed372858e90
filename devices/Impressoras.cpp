#include "devices/Impressoras.h"

#include <map>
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

  // A walk by name reads the list once: Printer(i) picks from the list Printers() gave, and
  // the list read to find the default at the first call serves that call's first walk.
  std::vector<std::string> Printers() override {
    if (!lida_) lida_ = Origem().Le().lista;
    lista_ = std::move(*lida_);
    lida_.reset();
    std::vector<std::string> nomes;
    for (const auto& d : *lista_) nomes.push_back(d.nome);
    return nomes;
  }

  std::string DeviceName() override {
    Inicia();
    return atual_ ? atual_->nome : std::string();
  }

  void Printer(std::size_t indice) override {
    Inicia();
    if (!lista_) lista_ = Origem().Le().lista;
    const auto lista = std::move(*lista_);
    lista_.reset();
    if (indice >= lista.size()) {
      throw Falha(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido) +
                                            ": não há impressora na posição " +
                                            std::to_string(indice));
    }
    // What was begun on the previous printer stays open there, for when it is current again.
    atual_ = lista[indice];
  }

  void EndDoc() override {
    Aberto* a = DoAtual();
    if (!a || !a->doc->Comecado()) return;
    // The document is taken off the printer first: whether it is delivered or fails, the next
    // print begins a new one.
    const std::string bytes = a->doc->Termina();
    Destinos& origem = Origem();
    origem.Acompanha(espera_);
    origem.Entrega(a->destino, bytes);
  }

  void KillDoc() override {
    if (Aberto* a = DoAtual()) a->doc->Descarta();
  }

  std::string Endereco() override {
    Inicia();
    return atual_ ? Origem().Endereco(*atual_) : std::string();
  }
  std::string UltimaEntrega() override {
    return origem_ ? origem_->UltimaEntrega() : std::string();
  }

  void AcompanhaSaida(std::chrono::seconds espera) override { espera_ = espera; }
  std::optional<Leitura> EstadoDe(const std::string& nome) override {
    return Origem().LeEstado(nome);
  }

  bool Desenha() override {
    if (Aberto* a = DoAtual()) return !a->destino.bruto;
    Inicia();
    return !atual_ || !atual_->bruto;
  }

 protected:
  Desenho& Alvo() override {
    if (Aberto* a = DoAtual()) return *a->doc;
    Inicia();
    if (!atual_) {
      throw Falha(erro::kSemImpressora,
                  erro::Mensagem(erro::kSemImpressora) + ": nenhuma impressora selecionada");
    }
    // A raw printer asks for its paper only if its width is read.
    auto doc = atual_->bruto
                   ? NovoBruto([this, d = *atual_] { return Origem().PapelDe(d); }, fazPagina_)
                   : fazPagina_(Origem().PapelDe(*atual_));
    Aberto& a = abertos_[atual_->nome];
    a = Aberto{*atual_, std::move(doc)};
    return *a.doc;
  }

 private:
  Destinos& Origem() {
    if (!origem_) origem_ = fazDestinos_();
    return *origem_;
  }

  // A printer's document, made the first time something is set or drawn on it and kept for as
  // long as the service lives: units, font and pen stay with their printer.
  struct Aberto {
    Destino destino;  // as it was listed when the document was made
    std::unique_ptr<Documento> doc;
  };

  // The current printer's document, or null when nothing was set on it yet. A printer that
  // changed kind (raw or page) gets a new one, unless something is printed on the old one.
  Aberto* DoAtual() {
    if (!atual_) return nullptr;
    const auto it = abertos_.find(atual_->nome);
    if (it == abertos_.end()) return nullptr;
    if (it->second.destino.bruto != atual_->bruto && !it->second.doc->Comecado()) {
      abertos_.erase(it);
      return nullptr;
    }
    return &it->second;
  }

  void Inicia() {
    if (iniciado_) return;
    Instaladas inst = Origem().Le();
    for (const auto& d : inst.lista) {
      if (d.nome == inst.padrao) {
        atual_ = d;
        break;
      }
    }
    lida_ = std::move(inst.lista);
    iniciado_ = true;
  }

  FazDestinos fazDestinos_;
  FazPagina fazPagina_;
  std::unique_ptr<Destinos> origem_;
  bool iniciado_ = false;
  std::optional<Destino> atual_;
  std::optional<std::vector<Destino>> lida_;   // read at the start, not walked yet
  std::optional<std::vector<Destino>> lista_;  // the list the last Printers() gave
  std::map<std::string, Aberto> abertos_;      // by printer name
  std::chrono::seconds espera_{0};
};

}  // namespace

std::unique_ptr<ServicoImpressao> NovasImpressoras(FazDestinos destinos, FazPagina pagina) {
  return std::make_unique<Impressoras>(std::move(destinos), std::move(pagina));
}

}  // namespace quorvelt
