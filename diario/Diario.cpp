#include "diario/Diario.h"

#include <array>
#include <utility>

namespace quorvelt::diario {

namespace {

constexpr std::array<std::string_view, 6> kEstados{"preparado",  "enviando", "entregue",
                                                   "confirmado", "falhou",   "em-duvida"};
constexpr std::array<std::string_view, 4> kTipos{"caixinha", "cheque", "carteirinha", "teste"};

constexpr std::int64_t kHora = 3600 * 1000;
constexpr std::int64_t kDia = 24 * kHora;

thread_local std::int64_t gAtual = 0;

}  // namespace

std::string_view Nome(Estado e) {
  return kEstados[static_cast<std::size_t>(e)];
}

std::optional<Estado> EstadoDoNome(std::string_view nome) {
  for (std::size_t i = 0; i < kEstados.size(); ++i) {
    if (kEstados[i] == nome) return static_cast<Estado>(i);
  }
  return std::nullopt;
}

std::string_view Nome(Tipo t) {
  return kTipos[static_cast<std::size_t>(t)];
}

std::optional<Tipo> TipoDoNome(std::string_view nome) {
  for (std::size_t i = 0; i < kTipos.size(); ++i) {
    if (kTipos[i] == nome) return static_cast<Tipo>(i);
  }
  return std::nullopt;
}

Acao Decide(const std::optional<Documento>& ultimo, std::int64_t agora, const Regras& regras,
            std::int64_t aprovado) {
  if (!ultimo) return Acao::Imprime;
  const std::optional<std::int64_t>& validade =
      ultimo->tipo == Tipo::Cheque ? regras.validadeChequeHoras : regras.validadeHoras;
  // An expired key is a new document; the old row stays in the journal until its time is up.
  if (validade && agora - ultimo->quando >= *validade * kHora) return Acao::Imprime;
  switch (ultimo->estado) {
    case Estado::Confirmado:
    case Estado::Entregue:
      return Acao::JaImpresso;
    case Estado::Falhou:
      return Acao::Imprime;
    case Estado::EmDuvida:
    case Estado::Enviando:
    case Estado::Preparado:
      return ultimo->id == aprovado && aprovado != 0 ? Acao::Imprime : Acao::Pergunta;
  }
  return Acao::Pergunta;
}

std::string Digesto::Hex() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r(16, '0');
  std::uint64_t v = h_;
  for (std::size_t i = 16; i-- > 0; v >>= 4) r[i] = kHex[v & 0xF];
  return r;
}

Diario::Diario(Registros& registros, Chaves& chaves, Processos& processos,
               std::function<std::int64_t()> agora)
    : registros_(registros), chaves_(chaves), processos_(processos), agora_(std::move(agora)) {}

std::size_t Diario::Inicia(const Regras& regras) {
  std::size_t marcados = 0;
  const Processo este = processos_.Este();
  for (const Documento& d : registros_.Andamento()) {
    // A writer that still runs is still sending; this process's own rows are its own business.
    if (d.processo == este || processos_.Vivo(d.processo)) continue;
    registros_.Muda(d.id, Estado::EmDuvida,
                    "o processo " + std::to_string(d.processo.pid) +
                        " terminou com o documento a caminho do aparelho",
                    "", agora_());
    ++marcados;
  }
  if (regras.guardaDias > 0) registros_.RemoveAntes(agora_() - regras.guardaDias * kDia);
  return marcados;
}

bool Diario::Resolve(std::int64_t id, bool impresso) {
  if (!registros_.Le(id)) return false;
  registros_.Muda(
      id, impresso ? Estado::Confirmado : Estado::Falhou,
      impresso ? "o operador viu o documento impresso" : "o operador viu que o documento não saiu",
      "", agora_());
  return true;
}

std::int64_t DocumentoAtual() {
  return gAtual;
}

void DefineDocumentoAtual(std::int64_t id) {
  gAtual = id;
}

}  // namespace quorvelt::diario
