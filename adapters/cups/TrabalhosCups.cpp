// The CUPS printers' documents: one goes as a Print-Job request once its queue was asked what it
// says of itself (a stopped queue, one not accepting, or reasons that stop printing fail the
// call with nothing sent); after it, the job's state (held, or its printer stopped: the job is
// cancelled, so no copy comes out later, and the call fails), followed until it came out when
// the store asks for a wait. A connection that broke after the whole document went is no
// "maybe": the server is asked for the job by the document's own uuid.

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "adapters/cups/Pedido.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt::cups {

namespace {

constexpr const char* kTitulo = "Quorvelt";
// Between two readings of a followed job.
constexpr auto kIntervaloSeguimento = std::chrono::milliseconds(250);

// A version 4 UUID as a URN, from the system's random bytes.
std::string NovoUuid() {
  unsigned char b[16] = {};
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
    const auto agora = static_cast<unsigned long long>(Relogio::now().time_since_epoch().count());
    for (std::size_t i = 0; i < sizeof b; ++i)
      b[i] = static_cast<unsigned char>((agora >> ((i % 8) * 8)) ^ (::getpid() >> (i % 3)) ^ i);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char texto[64];
  std::snprintf(texto, sizeof texto,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  return texto;
}

}  // namespace

void DestinosCups::Entrega(const Destino& destino, const std::string& bytes) {
  ultima_.clear();
  const std::string naoExiste =
      "a impressora " + destino.nome + " não existe no servidor de impressão";
  std::optional<std::string> aviso = ConfereFila(destino.nome, naoExiste);
  // The document's own name on the server: when the connection breaks after the whole request
  // went, the job it became (if any) is found again by it.
  const std::string uuid = NovoUuid();
  // A queue that prints what it gets: the job is made held and let go once its number is
  // known, so a job the server makes only after the connection broke and the call answered
  // False stays held and never comes out. A queue that holds its documents keeps its way.
  const bool retem = retencao_ == "no-hold";
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(IPP_OP_PRINT_JOB, destino.nome);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kTitulo);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uuid", nullptr, uuid.c_str());
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               destino.bruto ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF);
  if (retem)
    ippAddString(pedido, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  ipp_t* r = Faz(t, pedido, "/printers/" + destino.nome, bytes);
  int trabalho = 0;
  if (!r) {
    if (t.quebra() == Quebra::Recusa && t.status() == HTTP_STATUS_NOT_FOUND) Erro(naoExiste);
    const bool inteiro = t.inteiro() && t.quebra() != Quebra::Recusa;
    // The connection broke once the server could have the whole document: the server says
    // whether it made a job of it. Found, it is followed as any other; not there, it never will
    // be, and the salon prints again.
    std::optional<int> achado;
    if (inteiro && t.quebra() == Quebra::Conexao) achado = Procura(destino.nome, uuid);
    if (achado && *achado == 0) {
      Erro(t.Motivo() +
           "; o servidor não ficou com o documento, que não vai sair: imprima de novo");
    }
    // Only the server knows, and it does not say now.
    if (!achado) {
      Erro(t.Motivo() +
           (inteiro ? "; o documento foi enviado inteiro e pode sair quando ele voltar" : ""));
    }
    trabalho = *achado;
  } else {
    if (ippGetStatusCode(r) == IPP_STATUS_ERROR_NOT_FOUND) Erro(naoExiste);
    if (Falhou(r))
      Erro("a impressora " + destino.nome + " recusou o documento (" + Mensagem(r) + ")");
    trabalho = ippGetInteger(ippFindAttribute(r, "job-id", IPP_TAG_INTEGER), 0);
  }
  if (trabalho > 0) {
    ultima_ = destino.nome + "-" + std::to_string(trabalho) + ": recebido";
    // Not let go (the server did not answer): the job is read held below, and cancelled.
    if (retem) Libera(destino.nome, trabalho);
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
    DecisaoTrabalho d = DecideTrabalho(*a, fila);
    // A job put back in the queue keeps saying what it was doing ("job-printing"): whether its
    // queue stopped is the queue's word.
    if (d.seguimento == Seguimento::NaFila && a->estado == kTrabalhoPendente) {
      std::optional<Leitura> daFila;
      try {
        daFila = LeFilaDoServidor(fila, fila);
      } catch (const Falha&) {
        // A server that stops answering now: the job is still followed as before.
      }
      if (daFila) d = DecideTrabalho(*a, fila, &*daFila);
    }
    switch (d.seguimento) {
      case Seguimento::Saiu:
        ultima_ = fila + "-" + std::to_string(trabalho) + ": saiu";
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
      ultima_ = fila + "-" + std::to_string(trabalho) + ": na fila";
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

// A server that read the whole request makes the job at once, a busy one a moment later: it is
// asked again for three seconds before "none" is believed.
std::optional<int> DestinosCups::Procura(const std::string& fila, const std::string& uuid) {
  for (int vez = 0; vez < 12; ++vez) {
    if (vez > 0) std::this_thread::sleep_for(kIntervaloSeguimento);
    Prazo prazo(Espera());
    Troca t(prazo, conexao_);
    ipp_t* pedido = NovoPedido(IPP_OP_GET_JOBS, fila);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    PedeAtributos(pedido, {"job-id", "job-uuid"});
    ipp_t* r = Faz(t, pedido, "/printers/" + fila);
    if (!r || (Falhou(r) && ippGetStatusCode(r) != IPP_STATUS_ERROR_NOT_FOUND)) return std::nullopt;
    // One group per job; its attributes in whatever order the server keeps them.
    int id = 0, achado = 0;
    bool nosso = false;
    const auto fimDoGrupo = [&] {
      if (nosso && id > 0) achado = id;
      id = 0;
      nosso = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(r); a; a = ippNextAttribute(r)) {
      const char* n = ippGetName(a);
      if (!n || ippGetGroupTag(a) != IPP_TAG_JOB) {
        fimDoGrupo();
      } else if (std::strcmp(n, "job-id") == 0) {
        id = ippGetInteger(a, 0);
      } else if (std::strcmp(n, "job-uuid") == 0) {
        const char* u = ippGetString(a, 0, nullptr);
        nosso = u && uuid == u;
      }
    }
    fimDoGrupo();
    if (achado > 0) return achado;
  }
  return 0;
}

bool DestinosCups::NoTrabalho(ipp_op_t operacao, const std::string& fila, int trabalho) {
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(operacao, fila);
  ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", trabalho);
  ipp_t* r = Faz(t, pedido, "/jobs/");
  return r && !Falhou(r);
}

bool DestinosCups::Cancela(const std::string& fila, int trabalho) {
  return NoTrabalho(IPP_OP_CANCEL_JOB, fila, trabalho);
}

bool DestinosCups::Libera(const std::string& fila, int trabalho) {
  return NoTrabalho(IPP_OP_RELEASE_JOB, fila, trabalho);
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
