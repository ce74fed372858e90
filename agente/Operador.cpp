#include "agente/Operador.h"

#include <nlohmann/json.hpp>
#include <random>

#include "agente/Codigos.h"

namespace quorvelt::agente {

using json = nlohmann::json;

OperadorRemoto::OperadorRemoto(Corretor& corretor, std::string topicoPerguntas,
                               std::chrono::milliseconds prazo, std::function<Instante()> relogio)
    : corretor_(corretor),
      topico_(std::move(topicoPerguntas)),
      prazo_(prazo),
      relogio_(std::move(relogio)) {
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 8; ++i) s += static_cast<char>(rd() & 0xFF);
  sal_ = Hex(s);
}

void OperadorRemoto::Comeca(const std::string& trabalho, bool okEspera) {
  trabalho_ = trabalho;
  okEspera_ = okEspera;
  semResposta_.reset();
}

void OperadorRemoto::Avisa(const std::string& texto) {
  const json aviso{{"trabalho", trabalho_},
                   {"pergunta", trabalho_ + "." + sal_ + "." + std::to_string(++contador_)},
                   {"tipo", "aviso"},
                   {"texto", texto}};
  corretor_.Publica(topico_, aviso.dump(-1, ' ', false, json::error_handler_t::replace), false);
}

std::string OperadorRemoto::Pede(const std::string& tipo, const std::string& texto) {
  // After one box went unanswered, the job is over: the next (an error box about it) is not
  // asked again.
  if (semResposta_) throw SemResposta(*semResposta_);
  const std::string id = trabalho_ + "." + sal_ + "." + std::to_string(++contador_);
  {
    std::lock_guard g(m_);
    esperada_ = id;
    resposta_.reset();
  }
  const json pergunta{{"trabalho", trabalho_},
                      {"pergunta", id},
                      {"tipo", tipo},
                      {"texto", texto},
                      {"prazo", EscreveInstante(relogio_() + prazo_)}};
  corretor_.Publica(topico_, pergunta.dump(-1, ' ', false, json::error_handler_t::replace), false);
  std::unique_lock g(m_);
  const bool veio = cv_.wait_for(g, prazo_, [&] { return resposta_.has_value(); });
  esperada_.clear();
  if (!veio) {
    semResposta_ = texto;
    throw SemResposta(texto);
  }
  return *resposta_;
}

void OperadorRemoto::Mensagem(const std::string& texto, bool /*exclamacao*/) {
  // The check's two prompts ("Coloque o cheque na impressora, …", "Coloque o cheque numero
  // […] …") are the boxes a document waits behind.
  if (okEspera_ || texto.starts_with("Coloque o cheque")) {
    Pede("ok", texto);
  } else {
    Avisa(texto);
  }
}

bool OperadorRemoto::Pergunta(const std::string& texto) {
  return Pede("sim-nao", texto) == "sim";
}

void OperadorRemoto::Responde(const std::string& carga) {
  const json r = json::parse(carga, nullptr, false);
  if (!r.is_object() || !r.contains("pergunta") || !r["pergunta"].is_string() ||
      !r.contains("resposta") || !r["resposta"].is_string()) {
    return;
  }
  const std::string resposta = r["resposta"].get<std::string>();
  if (resposta != "ok" && resposta != "sim" && resposta != "nao") return;
  std::lock_guard g(m_);
  if (esperada_.empty() || r["pergunta"].get<std::string>() != esperada_ || resposta_) return;
  resposta_ = resposta;
  cv_.notify_all();
}

}  // namespace quorvelt::agente
