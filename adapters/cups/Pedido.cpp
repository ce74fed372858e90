// One request to the CUPS server and its answer, on the connection the module keeps. A document
// goes as one Print-Job request that is only completed once the server has taken it up (its
// "100 Continue"): a server that fell silent before that never receives a whole request, so it
// never holds a job of ours, not even when it wakes up.

#include "adapters/cups/Pedido.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "adapters/system/Motivos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt::cups {

namespace {

// A document goes in pieces of this size.
constexpr std::size_t kBloco = 64 * 1024;

// libcups calls it at every tick with no answer: the call goes on while its wait lasts.
int Continua(http_t*, void* dados) {
  return static_cast<Prazo*>(dados)->Gasta() ? 1 : 0;
}

}  // namespace

[[noreturn]] void Erro(const std::string& detalhe) {
  throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) + ": " + detalhe);
}

std::string Servidor() {
  const char* s = cupsServer();
  const std::string nome = s ? s : "";
  if (nome.empty() || nome[0] == '/') return nome;
  return nome + ":" + std::to_string(ippPort());
}

std::string Minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

http_t* Conexao::Mantida() {
  // Anything to read before a request was sent is the server's close, or a leftover.
  if (h_ &&
      (servidor_ != Servidor() || httpGetState(h_) != HTTP_STATE_WAITING || httpWait(h_, 0))) {
    Fecha();
  }
  return h_;
}

http_t* Conexao::Nova(int esperaMs) {
  Fecha();
  // Encryption, where client.conf asks for it, is taken up once the wait is bounded.
  h_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                    esperaMs, nullptr);
  if (h_) servidor_ = Servidor();
  return h_;
}

void Conexao::Fecha() {
  httpClose(h_);
  h_ = nullptr;
}

Troca::~Troca() {
  ippDelete(resposta_);
  // After a broken exchange the connection is in no known state: the next one is new.
  if (quebra_ != Quebra::Nenhuma) conexao_.Fecha();
}

ipp_t* Troca::Pede(ipp_t* pedido, const std::string& recurso, const std::string& documento) {
  if (quebra_ != Quebra::Nenhuma) return nullptr;
  if ((h_ = conexao_.Mantida())) {
    ipp_t* r = Envia(pedido, recurso, documento);
    // A kept connection the server closed just then goes again, once, on a new one: a
    // document only when nothing of it was taken before its "100 Continue"; a question at
    // any point, since asking twice changes nothing.
    const bool pergunta = ippGetOperation(pedido) != IPP_OP_PRINT_JOB;
    if (r || quebra_ != Quebra::Conexao || (aceito_ && !pergunta)) return r;
    quebra_ = Quebra::Nenhuma;
    erro_ = 0;
    aceito_ = inteiro_ = false;
    ippDelete(resposta_);
    resposta_ = nullptr;
    ippSetState(pedido, IPP_STATE_IDLE);  // written again from its start
  }
  if (!Conecta()) return nullptr;
  return Envia(pedido, recurso, documento);
}

std::string Troca::Motivo() const {
  const std::string s = "o servidor de impressão " + servidor_;
  switch (quebra_) {
    case Quebra::Fora:
      return s + " não está disponível";
    case Quebra::Silencio:
      return s + " não responde (tempo esgotado)";
    case Quebra::Conexao:
      // No number at all is the server closing it: said as such, never as a disk's error.
      return "a conexão com o servidor de impressão " + servidor_ + " caiu (" +
             motivos::DaRede(erro_) + ")";
    case Quebra::Recusa:
      return s + " recusou o pedido (" + httpStatus(status_) + ")";
    case Quebra::Nenhuma:
      break;
  }
  return s + " não deu resposta";
}

bool Troca::Conecta() {
  h_ = conexao_.Nova(prazo_.RestanteMs());
  if (!h_) {
    // A host that does not even take the connection within the wait is as silent.
    quebra_ = errno == ETIMEDOUT ? Quebra::Silencio : Quebra::Fora;
    return false;
  }
  httpSetTimeout(h_, kTiqueMs / 1000.0, Continua, &prazo_);
  const http_encryption_t cifra = cupsEncryption();
  if ((cifra == HTTP_ENCRYPTION_REQUIRED || cifra == HTTP_ENCRYPTION_ALWAYS) &&
      httpEncryption(h_, cifra) != 0) {
    Cai();
    return false;
  }
  return true;
}

ipp_t* Troca::Envia(ipp_t* pedido, const std::string& recurso, const std::string& documento) {
  // A kept connection waits as long as this call may.
  httpSetTimeout(h_, kTiqueMs / 1000.0, Continua, &prazo_);
  httpClearFields(h_);
  httpSetField(h_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  // Only a document waits for the server's "100 Continue"; a question goes whole at once, as
  // asking it twice changes nothing, and so costs one turn with the server instead of two.
  const bool doc = ippGetOperation(pedido) == IPP_OP_PRINT_JOB;
  httpSetExpect(h_, doc ? HTTP_STATUS_CONTINUE : HTTP_STATUS_NONE);
  // The whole request's length is known (the document is built before it is sent): a plain
  // Content-Length body goes in one or two writes, where chunks took five.
  httpSetLength(h_, ippLength(pedido) + documento.size());
  if (httpPost(h_, recurso.c_str()) != 0) return Cai();
  // The operation's attributes go with the headers (as `lp` sends them); the document waits
  // for the server's word, so it never holds a whole request unless it took it.
  for (ipp_state_t e = IPP_STATE_IDLE; e != IPP_STATE_DATA;) {
    e = ippWrite(h_, pedido);
    if (e == IPP_STATE_ERROR) return Cai();
  }
  http_status_t status = HTTP_STATUS_CONTINUE;
  if (doc) {
    while (!httpWait(h_, kTiqueMs)) {
      if (!prazo_.Gasta()) return Cai();
    }
    status = httpUpdate(h_);
    if (status == HTTP_STATUS_ERROR) return Cai();
    if (status != HTTP_STATUS_CONTINUE) return Recusa(status);
    aceito_ = true;
  }
  for (std::size_t feito = 0; feito < documento.size(); feito += kBloco) {
    const std::size_t n = std::min(kBloco, documento.size() - feito);
    if (httpWrite2(h_, documento.data() + feito, n) < 0) return Cai();
  }
  // The last byte of the declared length ends the request; what is still buffered goes now.
  if (httpFlushWrite(h_) < 0) return Cai();
  inteiro_ = true;
  // A server may send more than one interim answer; a few are read, never for ever.
  for (int i = 0; i < 4 && status == HTTP_STATUS_CONTINUE; ++i) status = httpUpdate(h_);
  if (status != HTTP_STATUS_OK) return status == HTTP_STATUS_ERROR ? Cai() : Recusa(status);
  resposta_ = ippNew();
  for (ipp_state_t e = IPP_STATE_IDLE; e != IPP_STATE_DATA;) {
    e = ippRead(h_, resposta_);
    if (e == IPP_STATE_ERROR) {
      ippDelete(resposta_);
      resposta_ = nullptr;
      return Cai();
    }
  }
  return resposta_;
}

ipp_t* Troca::Cai() {
  erro_ = httpError(h_);
  quebra_ = prazo_.esgotado || erro_ == ETIMEDOUT ? Quebra::Silencio : Quebra::Conexao;
  if (quebra_ == Quebra::Silencio) prazo_.esgotado = true;
  return nullptr;
}

ipp_t* Troca::Recusa(http_status_t status) {
  status_ = status;
  quebra_ = Quebra::Recusa;
  return nullptr;
}

ipp_t* NovoPedido(ipp_op_t op, const std::string& fila) {
  ipp_t* p = ippNewRequest(op);
  if (!fila.empty()) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", fila.c_str());
    ippAddString(p, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  }
  ippAddString(p, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return p;
}

bool Falhou(ipp_t* resposta) {
  return ippGetStatusCode(resposta) > IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string Mensagem(ipp_t* resposta) {
  const char* m =
      ippGetString(ippFindAttribute(resposta, "status-message", IPP_TAG_TEXT), 0, nullptr);
  return m && *m ? m : ippErrorString(ippGetStatusCode(resposta));
}

std::vector<std::string> Textos(ipp_t* r, const char* nome) {
  std::vector<std::string> v;
  ipp_attribute_t* a = ippFindAttribute(r, nome, IPP_TAG_ZERO);
  for (int i = 0; a && i < ippGetCount(a); ++i) {
    if (const char* t = ippGetString(a, i, nullptr)) v.emplace_back(t);
  }
  return v;
}

std::string Texto(ipp_t* r, const char* nome) {
  const char* t = ippGetString(ippFindAttribute(r, nome, IPP_TAG_ZERO), 0, nullptr);
  return t ? t : "";
}

void PedeAtributos(ipp_t* pedido, std::initializer_list<const char*> nomes) {
  const std::vector<const char*> v(nomes);
  ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(v.size()), nullptr, v.data());
}

}  // namespace quorvelt::cups
