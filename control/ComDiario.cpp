#include "control/ComDiario.h"

#include <memory>
#include <optional>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using diario::Documento;
using diario::Estado;

std::string Limpo(const std::string& s) {
  return utf8::Valido(utf8::SemControles(s));
}

bool SemDiario(const std::string& porque) {
  erro::Anota(erro::kSemDiario, erro::Mensagem(erro::kSemDiario) + ": " + porque);
  return false;
}

// "às 10:02" today, "em 06/01/2025 às 10:02" another day.
std::string Quando(diario::Acesso& a, std::int64_t ms, std::int64_t agora) {
  const std::string dia = a.Data(ms);
  if (dia == a.Data(agora)) return "às " + a.Hora(ms);
  return "em " + dia + " às " + a.Hora(ms);
}

bool JaImpresso(Plataforma& p, diario::Acesso& a, const Documento& primeiro,
                const std::string& porque) {
  const std::string texto = "Documento já impresso em " + a.Data(primeiro.quando) + " às " +
                            a.Hora(primeiro.quando) + " (" + Limpo(primeiro.resumo) +
                            ", diário nº " + std::to_string(primeiro.id) + "): " + porque;
  erro::Anota(erro::kJaImpresso, texto);
  p.operador.Mensagem(texto);
  return true;
}

}  // namespace

bool ChaveValida(const std::string& chave) {
  return chave.size() <= 200 && utf8::Valido(chave) == chave && utf8::SemControles(chave) == chave;
}

bool ComDiario(Plataforma& p, const Pedido& pedido,
               const std::function<bool(diario::Registro&)>& job,
               const std::function<void()>& descarta) {
  // A platform with no journal (the jobs' own tests) reads nothing of it.
  if (!p.diario && pedido.chave.empty()) return job(diario::SemRegistro());
  const diario::Regras regras = diario::RegrasDe(p.armazem);
  std::string chave = pedido.chave;
  if (chave.empty() && regras.cheques && pedido.tipo == diario::Tipo::Cheque) {
    const std::string numero = utf8::SemBrancos(pedido.numero);
    if (!numero.empty()) chave = "cheque-" + numero;
  }
  const bool comChave = !chave.empty();

  diario::Acesso* acesso = p.diario;
  diario::Diario* d = nullptr;
  std::string porque = "este programa não tem diário de documentos";
  if (acesso) {
    try {
      d = &acesso->Abre();
    } catch (const Falha& f) {
      porque = f.descricao();
    }
  }
  if (!d) {
    // A key cannot be kept without the journal; a document without one prints as always.
    if (comChave) {
      if (descarta) descarta();
      return SemDiario(porque);
    }
    if (acesso) acesso->Avisa(porque);
    return job(diario::SemRegistro());
  }

  Documento base;
  base.chave = chave;
  base.tipo = pedido.tipo;
  base.aparelho = pedido.aparelho;
  base.resumo =
      Limpo(regras.detalhes && !pedido.detalhes.empty() ? pedido.resumo + ", " + pedido.detalhes
                                                        : pedido.resumo);

  std::unique_ptr<diario::Chaves::Posse> posse;
  if (comChave) {
    std::optional<Documento> ultimo;
    try {
      posse = d->chaves().Segura(chave);
      ultimo = d->registros().UltimoDaChave(chave);
      // The key is held here: a row still on its way was left by a holder that died.
      if (ultimo && (ultimo->estado == Estado::Enviando || ultimo->estado == Estado::Preparado)) {
        ultimo->motivo = "o processo " + std::to_string(ultimo->processo.pid) +
                         " terminou com o documento a caminho do aparelho";
        d->registros().Muda(ultimo->id, Estado::EmDuvida, ultimo->motivo, "", d->Agora());
        ultimo->estado = Estado::EmDuvida;
      }
    } catch (const Falha& f) {
      if (descarta) descarta();
      return SemDiario(f.descricao());
    }
    switch (diario::Decide(ultimo, d->Agora(), regras)) {
      case diario::Acao::JaImpresso:
        if (descarta) descarta();
        return JaImpresso(p, *acesso, *ultimo, "nada foi impresso de novo");
      case diario::Acao::Pergunta: {
        const std::string pergunta = pedido.sujeito + " pode ter saído " +
                                     Quando(*acesso, ultimo->quando, d->Agora()) +
                                     ". Imprimir de novo?";
        if (!p.operador.Pergunta(pergunta)) {
          // The operator saw it come out, or will not spend another: the key is kept as printed.
          try {
            d->registros().Muda(ultimo->id, Estado::Confirmado,
                                "o operador respondeu que não se imprima de novo", "", d->Agora());
          } catch (const Falha& f) {
            acesso->Avisa(f.descricao());
          }
          if (descarta) descarta();
          return JaImpresso(p, *acesso, *ultimo, "o operador escolheu não imprimir de novo");
        }
        base.anterior = ultimo->id;
        break;
      }
      case diario::Acao::Imprime:
        if (ultimo && ultimo->estado != Estado::Confirmado && ultimo->estado != Estado::Entregue)
          base.anterior = ultimo->id;
        break;
    }
  }

  diario::Folha folha(d, acesso, base, comChave);
  bool ok = false;
  try {
    ok = job(folha);
  } catch (const Falha& f) {
    folha.Termina(false, f.descricao());
    throw;
  } catch (...) {
    folha.Termina(false, erro::Mensagem(erro::kInterno));
    throw;
  }
  folha.Termina(ok, erro::Ultimo().texto);
  return ok;
}

}  // namespace quorvelt
