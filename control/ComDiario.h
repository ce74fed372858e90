#pragma once
// A document under the journal: its key looked up and held, the operator asked when the first
// one may have come out, its row kept by the job from the first byte on.

#include <functional>
#include <string>

#include "devices/Plataforma.h"
#include "diario/Registro.h"

namespace quorvelt {

struct Pedido {
  diario::Tipo tipo = diario::Tipo::Caixinha;
  std::string chave;     // the host's key for this document; empty: none
  std::string numero;    // a check's number, its key under [Diario] Cheques=S
  std::string aparelho;  // the device as the settings name it, before the job knows better
  std::string resumo;    // without amounts or names
  std::string detalhes;  // the amounts and names, for [Diario] Detalhes=S
  std::string sujeito;   // "O cheque 000123", "A caixinha": the question's subject
};

// Runs `job` with the document's row, under the key's rules; gives the call's result. When the
// document is not printed (printed already, or the operator said not again), `descarta`
// undoes what the calls before it gathered, and the call answers True with the notice.
bool ComDiario(Plataforma& p, const Pedido& pedido,
               const std::function<bool(diario::Registro&)>& job,
               const std::function<void()>& descarta = {});

// A key the host may give: up to 200 bytes of UTF-8 with no control character. Empty clears.
bool ChaveValida(const std::string& chave);

}  // namespace quorvelt
