#pragma once
// What the agent reaches outside itself: the broker, its spool on disk, and the library that
// prints. The adapters bind the first two (adapters/mqtt/); the third is the component itself,
// called as any host calls it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <quorvelt/ModPrint.h>

#include "agente/Trabalho.h"

namespace quorvelt::agente {

class Corretor {
 public:
  virtual ~Corretor() = default;
  // QoS 1, kept by the broker for later subscribers when `retida`. `entregue` runs once the
  // broker has taken it (on the connection's thread); a message the connection could not hand
  // over yet goes when it is up again.
  virtual void Publica(const std::string& topico, const std::string& carga, bool retida,
                       std::function<void()> entregue = {}) = 0;
};

// The jobs that arrived and the results the broker has not taken yet, kept on disk, so an agent
// killed at any moment takes them up again when it starts (and the journal keeps a job that
// already printed from printing twice).
class Fila {
 public:
  struct Item {
    std::uint64_t numero = 0;
    std::string mensagem;
    std::optional<std::string> resultado;
  };
  virtual ~Fila() = default;
  virtual std::uint64_t Guarda(const std::string& mensagem) = 0;
  virtual void Resultado(std::uint64_t numero, const std::string& resultado) = 0;
  virtual void Remove(std::uint64_t numero) = 0;
  // In the order they arrived.
  virtual std::vector<Item> Pendentes() = 0;
};

enum class EstadoResultado { Impresso, Recusado, Falhou, EmDuvida, JaImpresso };
const char* NomeDoEstado(EstadoResultado e);

struct Saida {
  EstadoResultado estado = EstadoResultado::Falhou;
  std::string motivo;
  int erro = 0;                      // the component's number, 0 for none
  std::vector<std::string> previas;  // PNG files' bytes, one per slip, leaf, label or page
  std::string extra;                 // a JSON object's text merged into the result ("estado")
  std::string motivoPrevia;          // why `previas` is empty when they were asked for
};

// The component, as the agent calls it: one job through the eight methods, with the operator's
// boxes going to `operador`.
class Impressor {
 public:
  virtual ~Impressor() = default;
  virtual Saida Imprime(const Trabalho& t, OperadorHost& operador) = 0;
  // The station's checklist, as a JSON array's text, for the retained status.
  virtual std::string Checklist() = 0;
};

}  // namespace quorvelt::agente
