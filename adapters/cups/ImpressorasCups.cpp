// The CUPS printers: the server's destinations in its order, and the default as every CUPS
// program takes it (the user's LPDEST or PRINTER, then lpoptions, then the server's). A raw
// queue receives the document's lines as raw bytes; any other queue receives the page as PDF.
//
// Every request is made here, on a connection of this adapter with a bounded wait: nothing goes
// through libcups' own default connection or its helpers that open one, retry for minutes or
// ask for a password on the terminal. A server that is down or stops answering fails the call
// within seconds, saying so. A document goes as one Print-Job request that is only completed
// once the server has taken it up (its "100 Continue"): a server that fell silent before that
// never receives a whole request, so it never holds a job of ours, not even when it wakes up.
//
// Around each document the queue is asked what it says of itself: before, its state (a stopped
// queue, one not accepting, or reasons that stop printing fail the call with nothing sent);
// after, the job's state (held, or its printer stopped: the job is cancelled, so no copy comes
// out later, and the call fails), followed until it came out when the store asks for a wait.
// What the answers mean is decided in the core (devices/Estado.h).

#include <cups/cups.h>
#include <cups/pwg.h>

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters/cups/ImpressorasCups.h"
#include "adapters/system/Motivos.h"
#include "devices/Estado.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

using Relogio = std::chrono::steady_clock;

// The longest one call waits for the server in silence, over all its connections; right after
// the server went silent, the calls of the next moments (the job putting the counter's printer
// back, the host trying again) wait less, so that a whole job fails within a few seconds.
constexpr int kEsperaMs = 5000;
constexpr int kEsperaCurtaMs = 1000;
constexpr auto kLembraSilencio = std::chrono::seconds(15);
constexpr int kTiqueMs = 250;
// What cupsd calls a queue with no driver: on a local device, and on a network one (a
// workstation's queue forwarding to the print server's).
constexpr const char* kRaw = "Local Raw Printer";
constexpr const char* kRawRemota = "Remote Printer";
constexpr const char* kTitulo = "Quorvelt";
constexpr std::size_t kBloco = 64 * 1024;

[[noreturn]] void Erro(const std::string& detalhe) {
  throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) + ": " + detalhe);
}

// The server as the operator knows it: its socket, or its host and port.
std::string Servidor() {
  const char* s = cupsServer();
  const std::string nome = s ? s : "";
  if (nome.empty() || nome[0] == '/') return nome;
  return nome + ":" + std::to_string(ippPort());
}

// The silence a call may still wait, in ticks; libcups calls Continua at every tick with no
// answer, and the call's own waits count the same ticks.
struct Prazo {
  explicit Prazo(int ms) : tiques(std::max(1, ms / kTiqueMs)) {}
  int tiques;
  bool esgotado = false;
  bool Gasta() {
    if (--tiques > 0) return true;
    esgotado = true;
    return false;
  }
  int RestanteMs() const { return std::max(tiques, 1) * kTiqueMs; }
};

int Continua(http_t*, void* dados) {
  return static_cast<Prazo*>(dados)->Gasta() ? 1 : 0;
}

// How one exchange ended when it did not end with an answer.
enum class Quebra { Nenhuma, Fora, Silencio, Conexao, Recusa };

// Letters in lower case, for the names and keys CUPS compares letter case aside.
std::string Minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The connection the printers keep between their requests, as CUPS clients keep theirs: the
// list, the document and the way back of a job go over one, not one each. It is made again
// when the server named is another, or when it closed this one (it closes idle ones).
class Conexao {
 public:
  Conexao() = default;
  ~Conexao() { Fecha(); }
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;

  // The kept connection, when it is open to the same server and waits for a request; null
  // when there is none.
  http_t* Mantida() {
    // Anything to read before a request was sent is the server's close, or a leftover.
    if (h_ &&
        (servidor_ != Servidor() || httpGetState(h_) != HTTP_STATE_WAITING || httpWait(h_, 0))) {
      Fecha();
    }
    return h_;
  }
  // A new connection within the wait; null when none could be made.
  http_t* Nova(int esperaMs) {
    Fecha();
    // Encryption, where client.conf asks for it, is taken up once the wait is bounded.
    h_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                      esperaMs, nullptr);
    if (h_) servidor_ = Servidor();
    return h_;
  }
  void Fecha() {
    httpClose(h_);
    h_ = nullptr;
  }

 private:
  http_t* h_ = nullptr;
  std::string servidor_;
};

// One request and its answer, on the kept connection or a new one.
class Troca {
 public:
  Troca(Prazo& prazo, Conexao& conexao) : prazo_(prazo), conexao_(conexao), servidor_(Servidor()) {}
  ~Troca() {
    ippDelete(resposta_);
    // After a broken exchange the connection is in no known state: the next one is new.
    if (quebra_ != Quebra::Nenhuma) conexao_.Fecha();
  }
  Troca(const Troca&) = delete;
  Troca& operator=(const Troca&) = delete;

  // Sends the request, then the document if there is one, and reads the answer; nullptr when
  // there is none (see quebra(), motivo()). The request is left unfinished until the server
  // has answered its headers.
  ipp_t* Pede(ipp_t* pedido, const std::string& recurso, const std::string& documento = {}) {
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

  Quebra quebra() const { return quebra_; }
  http_status_t status() const { return status_; }
  // Whether the server may have received the whole request before the exchange broke.
  bool inteiro() const { return inteiro_; }
  // Why the exchange gave no answer, in the operator's words.
  std::string Motivo() const {
    const std::string s = "o servidor de impressão " + servidor_;
    switch (quebra_) {
      case Quebra::Fora:
        return s + " não está disponível";
      case Quebra::Silencio:
        return s + " não responde (tempo esgotado)";
      case Quebra::Conexao:
        return "a conexão com o servidor de impressão " + servidor_ + " caiu (" +
               motivos::DaRede(erro_ ? erro_ : EIO) + ")";
      case Quebra::Recusa:
        return s + " recusou o pedido (" + httpStatus(status_) + ")";
      case Quebra::Nenhuma:
        break;
    }
    return s + " não deu resposta";
  }

 private:
  bool Conecta() {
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

  ipp_t* Envia(ipp_t* pedido, const std::string& recurso, const std::string& documento) {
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

  ipp_t* Cai() {
    erro_ = httpError(h_);
    quebra_ = prazo_.esgotado || erro_ == ETIMEDOUT ? Quebra::Silencio : Quebra::Conexao;
    if (quebra_ == Quebra::Silencio) prazo_.esgotado = true;
    return nullptr;
  }
  ipp_t* Recusa(http_status_t status) {
    status_ = status;
    quebra_ = Quebra::Recusa;
    return nullptr;
  }

  Prazo& prazo_;
  Conexao& conexao_;
  std::string servidor_;
  http_t* h_ = nullptr;
  ipp_t* resposta_ = nullptr;
  Quebra quebra_ = Quebra::Nenhuma;
  http_status_t status_ = HTTP_STATUS_OK;
  int erro_ = 0;
  bool aceito_ = false;  // the server answered "100 Continue"
  bool inteiro_ = false;
};

ipp_t* NovoPedido(ipp_op_t op, const std::string& fila = {}) {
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

// What lpoptions files say: the default destination, and each queue's own options.
struct Preferencias {
  std::string padrao;
  std::map<std::string, std::map<std::string, std::string>> opcoes;
};

void LeLpoptions(const std::string& arquivo, Preferencias& p) {
  std::ifstream f(arquivo);
  for (std::string linha; std::getline(f, linha);) {
    const auto fimChave = linha.find_first_of(" \t");
    if (fimChave == std::string::npos) continue;
    const std::string chave = Minusculas(linha.substr(0, fimChave));
    if (chave != "dest" && chave != "default") continue;
    const auto inicio = linha.find_first_not_of(" \t", fimChave);
    if (inicio == std::string::npos) continue;
    const auto fimNome = linha.find_first_of(" \t", inicio);
    const std::string nome = linha.substr(inicio, fimNome - inicio);
    const auto barra = nome.find('/');
    const std::string fila = nome.substr(0, barra);
    // A default instance makes its queue the default; its options are its own.
    if (chave == "default") p.padrao = fila;
    if (barra != std::string::npos || fimNome == std::string::npos) continue;
    cups_option_t* opcoes = nullptr;
    const int n = cupsParseOptions(linha.c_str() + fimNome, 0, &opcoes);
    for (int i = 0; i < n; ++i) p.opcoes[fila][opcoes[i].name] = opcoes[i].value;
    cupsFreeOptions(n, opcoes);
  }
}

Preferencias LePreferencias() {
  Preferencias p;
  const char* raiz = std::getenv("CUPS_SERVERROOT");
  LeLpoptions(std::string(raiz && *raiz ? raiz : "/etc/cups") + "/lpoptions", p);
  // Like every CUPS program, root keeps no lpoptions of its own.
  const char* casa = std::getenv("HOME");
  if (casa && *casa && getuid() != 0) LeLpoptions(std::string(casa) + "/.cups/lpoptions", p);
  const char* env = std::getenv("LPDEST");
  if (!env) {
    env = std::getenv("PRINTER");
    if (env && std::strcmp(env, "lp") == 0) env = nullptr;
  }
  if (env && *env) {
    const std::string nome = env;
    p.padrao = nome.substr(0, nome.find('/'));
  }
  return p;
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

// Between two readings of a followed job.
constexpr auto kIntervaloSeguimento = std::chrono::milliseconds(250);

class DestinosCups : public Destinos {
 public:
  Instaladas Le() override {
    Prazo prazo(Espera());
    const std::string servidor = Servidor();
    Troca t(prazo, conexao_);
    ipp_t* pedido = NovoPedido(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kAtributos[] = {"printer-name", "printer-type",
                                             "printer-make-and-model"};
    ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  kAtributos);
    ipp_t* r = Faz(t, pedido, "/");
    if (!r) Erro(t.Motivo());
    Instaladas inst;
    // No destination at all comes back as "not found"; anything else is the server failing.
    if (Falhou(r) && ippGetStatusCode(r) != IPP_STATUS_ERROR_NOT_FOUND) {
      Erro("o servidor de impressão " + servidor + " não deu a lista de impressoras (" +
           Mensagem(r) + ")");
    }
    std::string doServidor;
    for (ipp_attribute_t* a = ippFirstAttribute(r); a;) {
      while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER) a = ippNextAttribute(r);
      if (!a) break;
      std::string nome;
      const char* modelo = nullptr;
      int tipo = 0;
      for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(r)) {
        const char* n = ippGetName(a);
        if (!n) continue;
        if (std::strcmp(n, "printer-name") == 0) {
          const char* v = ippGetString(a, 0, nullptr);
          nome = v ? v : "";
        } else if (std::strcmp(n, "printer-make-and-model") == 0) {
          modelo = ippGetString(a, 0, nullptr);
        } else if (std::strcmp(n, "printer-type") == 0) {
          tipo = ippGetInteger(a, 0);
        }
      }
      if (nome.empty()) continue;
      inst.lista.push_back({nome, !modelo || std::strcmp(modelo, kRaw) == 0 ||
                                      std::strcmp(modelo, kRawRemota) == 0});
      if (tipo & CUPS_PRINTER_DEFAULT) doServidor = nome;
    }
    // CUPS lists destinations by name, letter case aside.
    std::stable_sort(inst.lista.begin(), inst.lista.end(), [](const Destino& a, const Destino& b) {
      return Minusculas(a.nome) < Minusculas(b.nome);
    });
    const Preferencias pref = LePreferencias();
    const std::string padrao = pref.padrao.empty() ? doServidor : pref.padrao;
    for (const auto& d : inst.lista) {
      if (d.nome == padrao) inst.padrao = padrao;
    }
    return inst;
  }

  Papel PapelDe(const Destino& destino) override {
    Papel p;
    // The user's own choice of paper for the queue, as lpoptions keeps it.
    const Preferencias pref = LePreferencias();
    if (auto f = pref.opcoes.find(destino.nome); f != pref.opcoes.end()) {
      if (auto m = f->second.find("media"); m != f->second.end()) {
        const char* nome = m->second.c_str();
        pwg_media_t* midia = pwgMediaForPWG(nome);
        if (!midia) midia = pwgMediaForLegacy(nome);
        if (!midia) midia = pwgMediaForPPD(nome);
        if (midia && midia->width > 0 && midia->length > 0) {
          return Papel{midia->width / 100.0, midia->length / 100.0};
        }
      }
    }
    Prazo prazo(Espera());
    Troca t(prazo, conexao_);
    ipp_t* pedido = NovoPedido(IPP_OP_GET_PRINTER_ATTRIBUTES, destino.nome);
    static const char* const kAtributos[] = {"media-col-default", "media-default"};
    ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  kAtributos);
    ipp_t* r = Faz(t, pedido, "/printers/" + destino.nome);
    if (!r) Erro(t.Motivo());
    if (Falhou(r)) return p;
    int largura = 0, altura = 0;
    if (ipp_t* col = ippGetCollection(
            ippFindAttribute(r, "media-col-default", IPP_TAG_BEGIN_COLLECTION), 0)) {
      if (ipp_t* tam =
              ippGetCollection(ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION), 0)) {
        largura = ippGetInteger(ippFindAttribute(tam, "x-dimension", IPP_TAG_INTEGER), 0);
        altura = ippGetInteger(ippFindAttribute(tam, "y-dimension", IPP_TAG_INTEGER), 0);
      }
    }
    if (largura <= 0 || altura <= 0) {
      const char* nome =
          ippGetString(ippFindAttribute(r, "media-default", IPP_TAG_ZERO), 0, nullptr);
      if (pwg_media_t* midia = nome ? pwgMediaForPWG(nome) : nullptr) {
        largura = midia->width;
        altura = midia->length;
      }
    }
    if (largura > 0 && altura > 0) p = Papel{largura / 100.0, altura / 100.0};
    return p;
  }

  void Entrega(const Destino& destino, const std::string& bytes) override {
    ultima_.clear();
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
      ultima_ = destino.nome + "-" + std::to_string(trabalho) + ": recebido";
      if (auto depois = Segue(destino.nome, trabalho)) aviso = depois;
    }
    if (aviso) erro::Anota(erro::kAvisoImpressora, *aviso);
  }

  void Acompanha(std::chrono::seconds espera) override { espera_ = espera; }
  std::string Endereco(const Destino&) override { return "cups"; }
  std::string UltimaEntrega() override { return ultima_; }

  std::optional<Leitura> LeEstado(const std::string& nome) override {
    return LeFilaDoServidor(nome, "a impressora " + nome + " não existe no servidor de impressão");
  }

 private:
  // Shorter right after the server went silent, so a job and its way back fail together in a
  // few seconds.
  int Espera() const {
    return silencio_ && Relogio::now() - *silencio_ < kLembraSilencio ? kEsperaCurtaMs : kEsperaMs;
  }
  ipp_t* Faz(Troca& t, ipp_t* pedido, const std::string& recurso, const std::string& doc = {}) {
    ipp_t* r = t.Pede(pedido, recurso, doc);
    ippDelete(pedido);
    if (t.quebra() == Quebra::Silencio) {
      silencio_ = Relogio::now();
    } else if (r) {
      silencio_.reset();
    }
    return r;
  }

  // The queue's state as the server says it; empty when the server keeps it to itself. A
  // server that does not answer, or a queue it does not have, is a Falha.
  std::optional<Leitura> LeFilaDoServidor(const std::string& fila, const std::string& naoExiste) {
    Prazo prazo(Espera());
    Troca t(prazo, conexao_);
    ipp_t* pedido = NovoPedido(IPP_OP_GET_PRINTER_ATTRIBUTES, fila);
    PedeAtributos(pedido, {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
                           "printer-state-message"});
    ipp_t* r = Faz(t, pedido, "/printers/" + fila);
    if (!r) {
      if (t.quebra() == Quebra::Recusa && t.status() == HTTP_STATUS_NOT_FOUND) Erro(naoExiste);
      Erro(t.Motivo());
    }
    if (ippGetStatusCode(r) == IPP_STATUS_ERROR_NOT_FOUND) Erro(naoExiste);
    if (Falhou(r)) return std::nullopt;
    AtributosFila a;
    a.estado = ippGetInteger(ippFindAttribute(r, "printer-state", IPP_TAG_ENUM), 0);
    a.motivos = Textos(r, "printer-state-reasons");
    if (ipp_attribute_t* aceita = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
      a.aceita = ippGetBoolean(aceita, 0) != 0;
    a.mensagem = Texto(r, "printer-state-message");
    return LeFila(a, std::chrono::system_clock::now());
  }

  // The queue's state before a document: a refusal is a Falha with nothing sent; a notice
  // is given back. A server that does not answer fails here, as the document would.
  std::optional<std::string> ConfereFila(const std::string& fila, const std::string& naoExiste) {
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

  // The job's state once the server took it, and again until it came out while the wait set
  // in the store lasts. Held, or its printer stopped: cancelled and a Falha. Still queued when
  // the time is up: a notice saying how many documents are ahead of it. A server that stops
  // answering now is no failure of the document, which it has: that is a notice too.
  std::optional<std::string> Segue(const std::string& fila, int trabalho) {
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
        // Not followed at all: it is on its way, and nothing is said.
        ultima_ = fila + "-" + std::to_string(trabalho) + ": na fila";
        if (espera_.count() <= 0) return std::nullopt;
        return NaFilaAtras(fila, AFrente(fila, trabalho));
      }
      std::this_thread::sleep_for(
          std::min<Relogio::duration>(kIntervaloSeguimento, fim - Relogio::now()));
    }
  }

  std::optional<AtributosTrabalho> LeTrabalho(const std::string& fila, int trabalho) {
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

  bool Cancela(const std::string& fila, int trabalho) {
    Prazo prazo(Espera());
    Troca t(prazo, conexao_);
    ipp_t* pedido = NovoPedido(IPP_OP_CANCEL_JOB, fila);
    ippAddInteger(pedido, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", trabalho);
    ipp_t* r = Faz(t, pedido, "/jobs/");
    return r && !Falhou(r);
  }

  // The documents of the queue not yet out that came before this one.
  int AFrente(const std::string& fila, int trabalho) {
    Prazo prazo(Espera());
    Troca t(prazo, conexao_);
    ipp_t* pedido = NovoPedido(IPP_OP_GET_JOBS, fila);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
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

  std::optional<Relogio::time_point> silencio_;
  Conexao conexao_;
  std::chrono::seconds espera_{0};
  std::string ultima_;  // the last job delivered, and what became of it
};

}  // namespace

std::unique_ptr<Destinos> cups::NovosDestinosLibcups() {
  return std::make_unique<DestinosCups>();
}

}  // namespace quorvelt
