#include "agente/Agente.h"

#include <nlohmann/json.hpp>

#include "agente/Codigos.h"

namespace quorvelt::agente {

using json = nlohmann::json;

const char* NomeDoEstado(EstadoResultado e) {
  switch (e) {
    case EstadoResultado::Impresso:
      return "impresso";
    case EstadoResultado::Recusado:
      return "recusado";
    case EstadoResultado::Falhou:
      return "falhou";
    case EstadoResultado::EmDuvida:
      return "em-duvida";
    case EstadoResultado::JaImpresso:
      return "ja-impresso";
  }
  return "?";
}

Agente::Agente(Configuracao c, Corretor& corretor, Impressor& impressor, Fila& fila,
               std::function<Instante()> relogio)
    : c_(std::move(c)),
      corretor_(corretor),
      impressor_(impressor),
      fila_(fila),
      relogio_(relogio),
      operador_(corretor, c_.topicos.perguntas, c_.prazo, relogio),
      desde_(relogio()) {}

std::string Agente::EstadoOnline() {
  json itens = json::parse(impressor_.Checklist(), nullptr, false);
  if (itens.is_discarded()) itens = json::array();
  return json{{"estacao", c_.regras.estacao},
              {"conexao", "online"},
              {"versao", c_.versao},
              {"desde", EscreveInstante(desde_)},
              {"hora", EscreveInstante(relogio_())},
              {"itens", itens}}
      .dump();
}

std::string Agente::EstadoOffline(const std::string& estacao) {
  return json{{"estacao", estacao}, {"conexao", "offline"}}.dump();
}

void Agente::Retoma() {
  for (auto& item : fila_.Pendentes()) {
    if (item.resultado) {
      Publica(item.numero, *item.resultado);
    } else {
      std::lock_guard g(m_);
      fila_memoria_.push_back(std::move(item));
    }
  }
  cv_.notify_all();
}

void Agente::Chegou(const std::string& topico, const std::string& carga) {
  if (topico == c_.topicos.respostas) {
    operador_.Responde(carga);
    return;
  }
  if (topico != c_.topicos.trabalhos) return;
  Fila::Item item{fila_.Guarda(carga), carga, std::nullopt};
  {
    std::lock_guard g(m_);
    fila_memoria_.push_back(std::move(item));
  }
  cv_.notify_all();
}

bool Agente::Atende(std::chrono::milliseconds espera) {
  Fila::Item item;
  {
    std::unique_lock g(m_);
    if (!cv_.wait_for(g, espera, [&] { return !fila_memoria_.empty(); })) return false;
    item = std::move(fila_memoria_.front());
    fila_memoria_.pop_front();
    rodando_ = true;
  }
  const std::string resultado = Resultado(item.mensagem);
  fila_.Resultado(item.numero, resultado);
  {
    std::lock_guard g(m_);
    rodando_ = false;
  }
  Publica(item.numero, resultado);
  return true;
}

std::size_t Agente::Pendentes() {
  std::lock_guard g(m_);
  return fila_memoria_.size() + emVoo_ + (rodando_ ? 1 : 0);
}

void Agente::Publica(std::uint64_t numero, const std::string& resultado) {
  {
    std::lock_guard g(m_);
    ++emVoo_;
  }
  corretor_.Publica(c_.topicos.resultados, resultado, false, [this, numero] {
    fila_.Remove(numero);
    std::lock_guard g(m_);
    --emVoo_;
  });
}

std::string Agente::Resultado(const std::string& mensagem) {
  const Instante agora = relogio_();
  json r{{"estacao", c_.regras.estacao}};
  auto lido = LeEnvelope(mensagem, c_.regras, agora);
  if (auto* recusa = std::get_if<Recusa>(&lido)) {
    r["id"] = recusa->id;
    r["estado"] = NomeDoEstado(EstadoResultado::Recusado);
    r["motivo"] = recusa->motivo;
    r["erro"] = 0;
  } else {
    const Trabalho& t = std::get<Trabalho>(lido);
    operador_.Comeca(t.id, t.tipo == Tipo::Teste);
    Saida s;
    try {
      s = impressor_.Imprime(t, operador_);
    } catch (const std::exception& e) {
      s = {EstadoResultado::Falhou, e.what(), 0, {}, {}, {}};
    }
    // A box nobody answered in time refuses the job; a doubt stays a doubt (the journal's
    // question whether to print it again went unanswered: it is not printed again).
    if (operador_.SemRespostaA() && s.estado == EstadoResultado::Falhou) {
      s.estado = EstadoResultado::Recusado;
      s.motivo = SemResposta(*operador_.SemRespostaA()).what();
    }
    ultimoFalhou_ = s.estado == EstadoResultado::Falhou || s.estado == EstadoResultado::EmDuvida;
    r["id"] = t.id;
    r["tipo"] = t.ensaio ? "previa" : NomeDoTipo(t.tipo);
    if (t.ensaio) r["de"] = NomeDoTipo(t.tipo);
    r["estado"] = NomeDoEstado(s.estado);
    r["motivo"] = s.motivo;
    r["erro"] = s.erro;
    if (t.previa && !s.previas.empty()) {
      json previas = json::array();
      for (const auto& png : s.previas) previas.push_back(Base64(png));
      r["previa"] = previas;
    } else if (t.previa && !s.motivoPrevia.empty()) {
      r["motivoPrevia"] = s.motivoPrevia;
    }
    if (!s.extra.empty()) {
      const json extra = json::parse(s.extra, nullptr, false);
      if (extra.is_object()) {
        for (const auto& [k, v] : extra.items()) {
          if (!r.contains(k)) r[k] = v;
        }
      }
    }
  }
  r["hora"] = EscreveInstante(relogio_());
  // Hosts' texts may hold any bytes; the result is JSON all the same.
  return r.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quorvelt::agente
