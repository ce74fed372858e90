#pragma once
// The operator's boxes of a job, relayed to the page on the station's "perguntas" topic. A box
// the document waits for (a Yes/No question; the check's "Coloque o cheque …", which comes
// before its bytes; each port's prompt of the port test) is a question, and the job waits for
// its answer on "respostas" until the deadline: with none in time the box throws SemResposta,
// the method returns False before anything is sent, and the job is refused. Any other box (a
// failure's message, the journal's "já impresso" notice) only tells: it goes out as "aviso"
// and the job goes on, as the result says the same.
//
// A question: {"trabalho": ID, "pergunta": QID, "tipo": "ok" | "sim-nao" | "aviso",
//              "texto": TEXT, "prazo": ISO 8601}
// An answer:  {"pergunta": QID, "resposta": "ok" | "sim" | "nao"}

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "agente/Portas.h"

namespace quorvelt::agente {

class SemResposta : public std::runtime_error {
 public:
  explicit SemResposta(const std::string& texto)
      : std::runtime_error("sem resposta do operador a \"" + texto + "\"") {}
};

class OperadorRemoto : public OperadorHost {
 public:
  OperadorRemoto(Corretor& corretor, std::string topicoPerguntas, std::chrono::milliseconds prazo,
                 std::function<Instante()> relogio);

  // Before each job: its id, and no box unanswered. With `okEspera`, every OK box waits for
  // its answer (the port test's prompts); otherwise only the check's.
  void Comeca(const std::string& trabalho, bool okEspera = false);
  // The text of the box that went unanswered in this job, if one did.
  const std::optional<std::string>& SemRespostaA() const { return semResposta_; }

  void Mensagem(const std::string& texto, bool exclamacao) override;
  bool Pergunta(const std::string& texto) override;

  // An answer from "respostas" (the connection's thread). Answers to no waiting question, or
  // unreadable ones, are dropped.
  void Responde(const std::string& carga);

 private:
  std::string Pede(const std::string& tipo, const std::string& texto);
  void Avisa(const std::string& texto);

  Corretor& corretor_;
  std::string topico_;
  std::chrono::milliseconds prazo_;
  std::function<Instante()> relogio_;
  std::string trabalho_;
  std::optional<std::string> semResposta_;
  bool okEspera_ = false;
  std::uint64_t contador_ = 0;
  std::string sal_;  // makes question ids of one run unguessable from another's

  std::mutex m_;
  std::condition_variable cv_;
  std::string esperada_;                 // the question waiting, empty when none
  std::optional<std::string> resposta_;  // its answer once it came
};

}  // namespace quorvelt::agente
