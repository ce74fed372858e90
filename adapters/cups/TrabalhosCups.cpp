// The CUPS printers' documents: one goes as a Print-Job request once its queue was asked what it
// says of itself (a stopped queue, one not accepting, or reasons that stop printing fail the
// call with nothing sent); after it, the job's state (held, or its printer stopped: the job is
// cancelled, so no copy comes out later, and the call fails), followed until it came out when
// the store asks for a wait.

#include <algorithm>
#include <thread>

#include "adapters/cups/Pedido.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt::cups {

namespace {

constexpr const char* kTitulo = "Quorvelt";
// Between two readings of a followed job.
constexpr auto kIntervaloSeguimento = std::chrono::milliseconds(250);

}  // namespace

void DestinosCups::Entrega(const Destino& destino, const std::string& bytes) {
  const std::string naoExiste =
      "a impressora " + destino.nome + " não existe no servidor de impressão";
  std::optional<std::string> aviso = ConfereFila(destino.nome, naoExiste);
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(IPP_OP_PRINT_JOB, destino.nome);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kTitulo);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               destino.bruto ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF);
  ipp_t* r = Faz(t, pedido, "/printers/" + destino.nome, bytes);
  if (!r) {
    if (t.quebra() == Quebra::Recusa && t.status() == HTTP_STATUS_NOT_FOUND) Erro(naoExiste);
    // Past the whole request only the server knows whether it took the document.
    Erro(t.Motivo() + (t.inteiro() && t.quebra() != Quebra::Recusa
                           ? "; o documento foi enviado inteiro e pode sair quando ele voltar"
                           : ""));
  }
  if (ippGetStatusCode(r) == IPP_STATUS_ERROR_NOT_FOUND) Erro(naoExiste);
  if (Falhou(r))
    Erro("a impressora " + destino.nome + " recusou o documento (" + Mensagem(r) + ")");
  const int trabalho = ippGetInteger(ippFindAttribute(r, "job-id", IPP_TAG_INTEGER), 0);
  if (trabalho > 0) {
    if (auto depois = Segue(destino.nome, trabalho)) aviso = depois;
  }
  if (aviso) erro::Anota(erro::kAvisoImpressora, *aviso);
}

std::optional<std::string> DestinosCups::ConfereFila(const std::string& fila,
                                                     const std::string& naoExiste) {
  const std::optional<Leitura> l = LeFilaDoServidor(fila, naoExiste);
  if (!l) return std::nullopt;
  switch (DecideAntes(*l)) {
    case Acao::Recusa:
      throw Falha(erro::kNaoPronta, erro::Mensagem(erro::kNaoPronta) + ": " + Descreve(*l, fila));
    case Acao::Avisa:
      return Descreve(*l, fila);
    case Acao::Segue:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> DestinosCups::Segue(const std::string& fila, int trabalho) {
  const auto fim = Relogio::now() + espera_;
  for (;;) {
    std::optional<AtributosTrabalho> a = LeTrabalho(fila, trabalho);
    if (!a) {
      return "o servidor de impressão não disse o estado do documento " + fila + "-" +
             std::to_string(trabalho) + " depois de recebê-lo";
    }
    const DecisaoTrabalho d = DecideTrabalho(*a, fila);
    switch (d.seguimento) {
      case Seguimento::Saiu:
        return std::nullopt;
      case Seguimento::Cancela: {
        std::string motivo = d.motivo;
        if (!Cancela(fila, trabalho)) {
          motivo += " (não foi possível cancelá-lo: cancele com \"cancel " + fila + "-" +
                    std::to_string(trabalho) + "\")";
        }
        throw Falha(erro::kNaoSaiu, erro::Mensagem(erro::kNaoSaiu) + ": " + motivo);
      }
      case Seguimento::Perdido:
        throw Falha(erro::kNaoSaiu, erro::Mensagem(erro::kNaoSaiu) + ": " + d.motivo);
      case Seguimento::NaFila:
        break;
    }
    if (Relogio::now() >= fim) {
      // Not followed at all: it is on its way, and nothing is said.
      if (espera_.count() <= 0) return std::nullopt;
      return NaFilaAtras(fila, AFrente(fila, trabalho));
    }
    std::this_thread::sleep_for(
        std::min<Relogio::duration>(kIntervaloSeguimento, fim - Relogio::now()));
  }
}

std::optional<AtributosTrabalho> DestinosCups::LeTrabalho(const std::string& fila, int trabalho) {
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(IPP_OP_GET_JOB_ATTRIBUTES, fila);
  ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", trabalho);
  PedeAtributos(pedido, {"job-state", "job-state-reasons", "job-printer-state-message"});
  ipp_t* r = Faz(t, pedido, "/jobs/");
  if (!r || Falhou(r)) return std::nullopt;
  AtributosTrabalho a;
  a.estado = ippGetInteger(ippFindAttribute(r, "job-state", IPP_TAG_ENUM), 0);
  a.motivos = Textos(r, "job-state-reasons");
  a.mensagem = Texto(r, "job-printer-state-message");
  return a;
}

bool DestinosCups::Cancela(const std::string& fila, int trabalho) {
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(IPP_OP_CANCEL_JOB, fila);
  ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", trabalho);
  ipp_t* r = Faz(t, pedido, "/jobs/");
  return r && !Falhou(r);
}

int DestinosCups::AFrente(const std::string& fila, int trabalho) {
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(IPP_OP_GET_JOBS, fila);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  PedeAtributos(pedido, {"job-id"});
  ipp_t* r = Faz(t, pedido, "/printers/" + fila);
  if (!r || Falhou(r)) return 0;
  int n = 0;
  for (ipp_attribute_t* a = ippFindAttribute(r, "job-id", IPP_TAG_INTEGER); a;
       a = ippFindNextAttribute(r, "job-id", IPP_TAG_INTEGER)) {
    const int id = ippGetInteger(a, 0);
    n += id > 0 && id < trabalho;
  }
  return n;
}

}  // namespace quorvelt::cups
