#pragma once
// The agent's work, apart from the wire: every message on the station's "trabalhos" is kept in
// the spool, read (envelope, signature, fields, station, expiry), printed through the component
// and answered with one result on "resultados", which leaves the spool once the broker took it.
// Jobs run one at a time, in the order they came, on the thread that calls Atende.
//
// A result: {"id", "estacao", "estado": "impresso" | "recusado" | "falhou" | "em-duvida" |
//            "ja-impresso", "motivo", "erro", "hora"[, "previa": [PNG base64, ...]]
//            [, "itens": [...] for the checklist]}

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "agente/Operador.h"
#include "agente/Portas.h"
#include "agente/Topicos.h"
#include "agente/Trabalho.h"

namespace quorvelt::agente {

struct Configuracao {
  Regras regras;
  Topicos topicos;
  std::chrono::milliseconds prazo{std::chrono::seconds(120)};  // for each operator box
  std::string versao;
};

class Agente {
 public:
  Agente(Configuracao c, Corretor& corretor, Impressor& impressor, Fila& fila,
         std::function<Instante()> relogio);

  // The retained status: {"estacao", "conexao": "online", "versao", "desde", "itens": [...]};
  // and the last will's: {"estacao", "conexao": "offline"}.
  std::string EstadoOnline();
  static std::string EstadoOffline(const std::string& estacao);

  // What the spool still holds from an earlier run: results published again, jobs queued again.
  void Retoma();
  // A message from the broker (the connection's thread): a job is kept and queued, an answer
  // goes to the box waiting for it.
  void Chegou(const std::string& topico, const std::string& carga);
  // Runs the next job, waiting for one up to `espera`; false when none came.
  bool Atende(std::chrono::milliseconds espera);
  // Whether the last job run failed or ended in doubt.
  bool UltimoFalhou() const { return ultimoFalhou_; }
  // Jobs queued or running, and results the broker has not taken yet.
  std::size_t Pendentes();

  // The result of one message (for the tests of the rules alone).
  std::string Resultado(const std::string& mensagem);

 private:
  void Publica(std::uint64_t numero, const std::string& resultado);

  Configuracao c_;
  Corretor& corretor_;
  Impressor& impressor_;
  Fila& fila_;
  std::function<Instante()> relogio_;
  OperadorRemoto operador_;
  Instante desde_;

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Fila::Item> fila_memoria_;
  std::size_t emVoo_ = 0;  // results published and not yet taken
  bool rodando_ = false;
  bool ultimoFalhou_ = false;
};

}  // namespace quorvelt::agente
