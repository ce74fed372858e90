#include "agente/ImpressorModPrint.h"

#include <nlohmann/json.hpp>

#include "control/ModPrint.h"
#include "devices/TestePortas.h"
#include "devices/Verificacao.h"
#include "settings/Compartilhadas.h"
#include "diario/Diario.h"
#include "diario/Registro.h"
#include "platform/Erros.h"
#include "settings/Retrato.h"

namespace quorvelt::agente {

using json = nlohmann::json;

namespace {

// The host's operator for this thread while a job runs; the default again after it.
class ComOperador {
 public:
  explicit ComOperador(OperadorHost& o) { DefineOperador(&o); }
  ~ComOperador() { DefineOperador(nullptr); }
  ComOperador(const ComOperador&) = delete;
  ComOperador& operator=(const ComOperador&) = delete;
};

// The journal's word on the document of `chave`, when there is a journal to ask.
std::optional<diario::Estado> NoDiario(const std::string& chave) {
  diario::Acesso* acesso = PlataformaPadrao().diario;
  if (!acesso) return std::nullopt;
  try {
    if (const auto ultimo = acesso->Abre().registros().UltimoDaChave(chave)) return ultimo->estado;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A method's Boolean, the reason the control left and the journal's row of the job's key, as
// the job's outcome.
Saida Desfecho(bool resultado, const std::string& chave) {
  const Erro e = UltimoErro();
  // Printed before, under the same key: nothing again, the first outcome given back.
  if (resultado && e.numero == erro::kJaImpresso) {
    return {EstadoResultado::JaImpresso, e.texto, e.numero, {}, {}};
  }
  const auto estado = chave.empty() ? std::nullopt : NoDiario(chave);
  if (!resultado) {
    // Bytes on their way when it failed: the document may be out, and is never sent again
    // without the operator's word.
    const bool duvida = estado == diario::Estado::EmDuvida || estado == diario::Estado::Enviando;
    return {
        duvida ? EstadoResultado::EmDuvida : EstadoResultado::Falhou, e.texto, e.numero, {}, {}};
  }
  // True with a reason: the printer only had a notice, or nothing came out (no device for the
  // chosen type, "ImpChq" missing), which a web page must not take for a print.
  if (e.numero != 0 && e.numero != erro::kAvisoImpressora) {
    return {EstadoResultado::Falhou, e.texto, e.numero, {}, {}};
  }
  return {EstadoResultado::Impresso, e.texto, e.numero, {}, {}};
}

Saida Documento(const Trabalho& t, const std::string& chave) {
  ModPrint controle;  // its start-up reads the settings as they are now
  // The job's id is its document's key in the journal: a job delivered again, or replayed,
  // never prints twice.
  if (t.tipo == Tipo::Caixinha || t.tipo == Tipo::Cheque || t.tipo == Tipo::Carteirinha) {
    if (!controle.DefineChave(chave)) return Desfecho(false, "");
  }
  switch (t.tipo) {
    case Tipo::Caixinha: {
      if (!controle.mSubImpCaixinha_inicia()) return Desfecho(false, chave);
      for (const Caixinha& c : t.caixinhas) {
        if (!controle.mSubImpCaixinha_print(c.salao, c.codigo, c.valor, c.prof)) {
          // The batch is ended all the same, as a host ends it: the slips laid out so far go.
          Saida s = Desfecho(false, "");
          controle.mSubImpCaixinha_finaliza();
          return s;
        }
      }
      return Desfecho(controle.mSubImpCaixinha_finaliza(), chave);
    }
    case Tipo::Cheque:
      return Desfecho(controle.mSubImprimeCheque(t.valor, t.data, t.numero, t.favorecido), chave);
    case Tipo::Carteirinha:
      return Desfecho(controle.mSubImprimeCarteirinha(t.codigo, t.nome), chave);
    case Tipo::Teste: {
      Plataforma& p = PlataformaPadrao();
      const auto comm = p.NovaSerial();
      json portas = json::array();
      const int recebidas = TestaPortas(
          *comm, RetratoAtual().comm, p.operador, p.eventos,
          [&](std::int16_t porta, const std::string& descricao) {
            portas.push_back({{"porta", "COM" + std::to_string(porta)}, {"motivo", descricao}});
          });
      Saida s{recebidas > 0 ? EstadoResultado::Impresso : EstadoResultado::Falhou,
              std::to_string(recebidas) + " de 4 portas receberam o texto de teste",
              0,
              {},
              {}};
      s.extra = json{{"falhas", portas}}.dump(-1, ' ', false, json::error_handler_t::replace);
      return s;
    }
    case Tipo::Estado:
      break;
  }
  return {EstadoResultado::Falhou, "tipo sem documento", erro::kInterno, {}, {}};
}

}  // namespace

std::string ChaveDoTrabalho(const std::string& estacao, const std::string& id) {
  return "agente:" + estacao + ":" + id;
}

Saida ImpressorModPrint::Imprime(const Trabalho& t, OperadorHost& operador) {
  ComOperador com(operador);
  if (t.tipo == Tipo::Estado) {
    Saida s{EstadoResultado::Impresso, "", 0, {}, {}};
    s.extra = "{\"itens\":" + Checklist() + "}";
    return s;
  }
  std::unique_ptr<Captura> captura = t.previa && captura_ && desenha_ ? captura_() : nullptr;
  Saida s = Documento(t, ChaveDoTrabalho(estacao_, t.id));
  if (captura && s.estado == EstadoResultado::Impresso) s.previas = desenha_(captura->Bytes());
  return s;
}

std::string ImpressorModPrint::Checklist() {
  // The checklist of `modprint estado`: each device and queue the settings use, opened or asked
  // as printing would; nothing asked of the operator, nothing written.
  json itens = json::array();
  try {
    Plataforma& p = PlataformaPadrao();
    const auto sondas = NovasSondas(p);
    for (const auto& i : VerificaAparelhos(p, *sondas, RetratoDoArmazem(p.armazem))) {
      json item{{"nota", i.nota == Nota::Ok ? "ok" : i.nota == Nota::Aviso ? "aviso" : "falha"},
                {"texto", i.texto}};
      if (!i.conserto.empty()) item["conserto"] = i.conserto;
      itens.push_back(item);
    }
  } catch (const std::exception& e) {
    itens.push_back({{"nota", "falha"}, {"texto", e.what()}});
  }
  return itens.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quorvelt::agente
