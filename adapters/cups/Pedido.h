#pragma once
// The cups module's own: one request to the CUPS server and its answer, on a connection the
// module keeps, within a bounded wait (as libcups' request.c and http.c do it, with none of its
// defaults that open a connection of their own, retry for minutes or ask for a password), and
// the printers as the module gives them (DestinosCups.cpp, TrabalhosCups.cpp). Internal to
// adapters/cups/.

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "devices/Destinos.h"
#include "devices/Estado.h"

namespace quorvelt::cups {

using Relogio = std::chrono::steady_clock;

// The longest one call waits for the server in silence, over all its connections; right after
// the server went silent, the calls of the next moments (the job putting the counter's printer
// back, the host trying again) wait less, so that a whole job fails within a few seconds.
inline constexpr int kEsperaMs = 5000;
inline constexpr int kEsperaCurtaMs = 1000;
inline constexpr auto kLembraSilencio = std::chrono::seconds(15);
inline constexpr int kTiqueMs = 250;

// A printer error with the detail said.
[[noreturn]] void Erro(const std::string& detalhe);

// The server as the operator knows it: its socket, or its host and port.
std::string Servidor();

// The silence a call may still wait, in ticks; libcups calls back at every tick with no answer,
// and the call's own waits count the same ticks.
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

// How one exchange ended when it did not end with an answer.
enum class Quebra { Nenhuma, Fora, Silencio, Conexao, Recusa };

// Letters in lower case, for the names and keys CUPS compares letter case aside.
std::string Minusculas(std::string s);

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
  http_t* Mantida();
  // A new connection within the wait; null when none could be made.
  http_t* Nova(int esperaMs);
  void Fecha();

 private:
  http_t* h_ = nullptr;
  std::string servidor_;
};

// One request and its answer, on the kept connection or a new one.
class Troca {
 public:
  Troca(Prazo& prazo, Conexao& conexao) : prazo_(prazo), conexao_(conexao), servidor_(Servidor()) {}
  ~Troca();
  Troca(const Troca&) = delete;
  Troca& operator=(const Troca&) = delete;

  // Sends the request, then the document if there is one, and reads the answer; nullptr when
  // there is none (see quebra(), motivo()). The request is left unfinished until the server
  // has answered its headers.
  ipp_t* Pede(ipp_t* pedido, const std::string& recurso, const std::string& documento = {});

  Quebra quebra() const { return quebra_; }
  http_status_t status() const { return status_; }
  // Whether the server may have received the whole request before the exchange broke.
  bool inteiro() const { return inteiro_; }
  // Why the exchange gave no answer, in the operator's words.
  std::string Motivo() const;

 private:
  bool Conecta();
  ipp_t* Envia(ipp_t* pedido, const std::string& recurso, const std::string& documento);
  ipp_t* Cai();
  ipp_t* Recusa(http_status_t status);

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

// A request of the operation `op`, on the queue `fila` when one is named, from this user.
ipp_t* NovoPedido(ipp_op_t op, const std::string& fila = {});
bool Falhou(ipp_t* resposta);
// The server's own words on the answer's status.
std::string Mensagem(ipp_t* resposta);
// An attribute's texts, or its first text ("" when it has none).
std::vector<std::string> Textos(ipp_t* r, const char* nome);
std::string Texto(ipp_t* r, const char* nome);
void PedeAtributos(ipp_t* pedido, std::initializer_list<const char*> nomes);

// The CUPS printers: destinations and paper (DestinosCups.cpp), documents and their way back
// (TrabalhosCups.cpp), over one kept connection.
class DestinosCups : public Destinos {
 public:
  Instaladas Le() override;
  Papel PapelDe(const Destino& destino) override;
  void Entrega(const Destino& destino, const std::string& bytes) override;
  void Acompanha(std::chrono::seconds espera) override { espera_ = espera; }
  std::string Endereco(const Destino&) override { return "cups"; }
  std::string UltimaEntrega() override { return ultima_; }
  std::optional<Leitura> LeEstado(const std::string& nome) override;

 private:
  // Shorter right after the server went silent, so a job and its way back fail together in a
  // few seconds.
  int Espera() const;
  ipp_t* Faz(Troca& t, ipp_t* pedido, const std::string& recurso, const std::string& doc = {});

  // The queue's state as the server says it; empty when the server keeps it to itself. A
  // server that does not answer, or a queue it does not have, is a Falha.
  std::optional<Leitura> LeFilaDoServidor(const std::string& fila, const std::string& naoExiste);
  // The queue's state before a document: a refusal is a Falha with nothing sent; a notice
  // is given back. A server that does not answer fails here, as the document would.
  std::optional<std::string> ConfereFila(const std::string& fila, const std::string& naoExiste);
  // The job's state once the server took it, and again until it came out while the wait set
  // in the store lasts. Held, or its printer stopped: cancelled and a Falha. Still queued when
  // the time is up: a notice saying how many documents are ahead of it. A server that stops
  // answering now is no failure of the document, which it has: that is a notice too.
  std::optional<std::string> Segue(const std::string& fila, int trabalho);
  std::optional<AtributosTrabalho> LeTrabalho(const std::string& fila, int trabalho);
  // The job the server made of the document named `uuid`: its number, 0 when the server holds
  // none of that name, empty when it does not answer.
  std::optional<int> Procura(const std::string& fila, const std::string& uuid);
  bool Cancela(const std::string& fila, int trabalho);
  // Lets a job we held go to its printer.
  bool Libera(const std::string& fila, int trabalho);
  // One operation on one job; true when the server did it.
  bool NoTrabalho(ipp_op_t operacao, const std::string& fila, int trabalho);
  // The documents of the queue not yet out that came before this one.
  int AFrente(const std::string& fila, int trabalho);

  std::optional<Relogio::time_point> silencio_;
  Conexao conexao_;
  std::chrono::seconds espera_{0};
  std::string ultima_;  // the last job delivered, and what became of it
  // What the queue last read holds its documents until ("no-hold" for none); empty when the
  // server did not say.
  std::string retencao_;
};

}  // namespace quorvelt::cups
