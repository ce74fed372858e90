#pragma once
// A job as the salon's server signs it, and the reading of its envelope. The envelope is
// {"trabalho": "<the job's JSON text>", "assinatura": "<hex HMAC-SHA256 of that text's bytes
// with the station's key>"}; the job text holds "id", "estacao", "criado", "expira" (ISO 8601),
// "tipo" and the fields of its type, texts as the methods take them:
//   caixinha     "caixinhas": [{"salao", "codigo", "valor", "prof"}, ...]   one batch
//   cheque       "valor", "data", "numero", "favorecido"
//   carteirinha  "codigo", "nome"
//   estado       no field: the station's checklist comes back in the result
//   teste        no field: the serial ports' test text, COM1 to COM4
// and, on the three documents, "previa": true for the picture of what was sent;
//   previa       "de": one of the three documents, with that document's fields: its picture
//                only, drawn from what it would send; nothing reaches a device
// Nothing in the text is read before its signature is checked; then every field is checked
// against its type: an unknown field or type refuses the whole job.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agente/Tempo.h"

namespace quorvelt::agente {

enum class Tipo { Caixinha, Cheque, Carteirinha, Estado, Teste };

const char* NomeDoTipo(Tipo t);

struct Caixinha {
  std::string salao, codigo, valor, prof;
};

struct Trabalho {
  std::string id, estacao;
  Instante criado, expira;
  Tipo tipo = Tipo::Estado;
  bool previa = false;
  bool ensaio = false;  // "previa": the document's picture only, nothing printed
  std::vector<Caixinha> caixinhas;
  // cheque
  std::string valor, data, numero, favorecido;
  // carteirinha
  std::string codigo, nome;
};

// Why a job was refused: the reason in words, and the id when the text gave one (read, for the
// result's sake, even from a text whose signature failed: it is never used for anything else).
struct Recusa {
  std::string id, motivo;
};

// HMAC-SHA256 of `dados` with `chave`, as 32 raw bytes.
using Hmac = std::function<std::string(std::string_view chave, std::string_view dados)>;

struct Regras {
  std::string estacao;
  std::string chave;  // the station's signing key, as its bytes
  Hmac hmac;
  // How far ahead of the station's clock a job may say it was made (the server's clock may run
  // a little ahead), and the longest a job may stay valid: beyond the journal's memory of its
  // id, a copy replayed later would print again.
  std::chrono::seconds adiantamento{300};
  std::chrono::seconds validadeMaxima{std::chrono::hours(24)};
};

// The largest envelope read; a larger message is refused unread.
inline constexpr std::size_t kEnvelopeMaximo = 256 * 1024;
// The most slips in one job, and the longest text of any field, in bytes.
inline constexpr std::size_t kCaixinhasMaximas = 100;
inline constexpr std::size_t kCampoMaximo = 2000;
inline constexpr std::size_t kIdMaximo = 100;

std::variant<Trabalho, Recusa> LeEnvelope(std::string_view mensagem, const Regras& regras,
                                          Instante agora);

}  // namespace quorvelt::agente
