// The CUPS printers: destinations, their order and the default as libcups gives them (so the
// user's PRINTER, LPDEST and lpoptions count as for every CUPS program). A raw queue receives
// the document's lines as raw bytes; any other queue receives the page as PDF. Every call runs
// on a connection with a bounded wait, so a server that is down or stops answering fails within
// seconds instead of holding the salon's screen for minutes.

#include <cups/cups.h>

#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "adapters/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

// The longest a call waits for the server in silence, in all (libcups adds up to a second or
// two of its own around it).
constexpr int kEsperaMs = 3000;
constexpr const char* kRaw = "Local Raw Printer";
constexpr const char* kTitulo = "Quorvelt";

[[noreturn]] void Erro(const std::string& detalhe) {
  throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) + ": " + detalhe);
}

std::string Servidor() {
  const char* s = cupsServer();
  return s ? s : "";
}

std::string UltimoErro() {
  const char* s = cupsLastErrorString();
  return s && *s ? s : "sem detalhe";
}

// libcups calls this at every tick of a wait with no answer. The ticks of one connection share
// one budget, so a server that accepts and stays silent fails the whole call (a listing is
// several requests) within the bound, however many requests it takes.
constexpr double kTique = 0.25;
struct Espera {
  int tiques = static_cast<int>(kEsperaMs / 1000.0 / kTique);
  bool esgotada = false;
};
int Continua(http_t* h, void* dados) {
  auto* e = static_cast<Espera*>(dados);
  if (--e->tiques > 0) return 1;
  // Later requests on this connection fail at once instead of waiting again.
  e->esgotada = true;
  httpShutdown(h);
  return 0;
}

class Conexao {
 public:
  Conexao() {
    const std::string servidor = Servidor();
    h_ = httpConnect2(servidor.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                      kEsperaMs, nullptr);
    if (!h_) {
      Erro("o servidor de impressão " + servidor + " não está disponível");
    }
    httpSetTimeout(h_, kTique, Continua, &espera_);
  }
  ~Conexao() { httpClose(h_); }
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;
  http_t* h() const { return h_; }
  // Why the last call failed, in the operator's words when the server went silent.
  std::string Motivo() const {
    if (espera_.esgotada) {
      return "o servidor parou de responder: tempo esgotado";
    }
    return UltimoErro();
  }

 private:
  http_t* h_ = nullptr;
  Espera espera_;
};

bool Falhou(ipp_status_t s) {
  return s > IPP_STATUS_OK_EVENTS_COMPLETE;
}

class Lista {
 public:
  explicit Lista(Conexao& c) {
    n_ = cupsGetDests2(c.h(), &d_);
    // No destination at all comes back as "not found"; anything else is the server failing.
    if (n_ == 0 && Falhou(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      Erro("o servidor de impressão " + Servidor() + " não deu a lista de impressoras (" +
           c.Motivo() + ")");
    }
  }
  ~Lista() { cupsFreeDests(n_, d_); }
  Lista(const Lista&) = delete;
  Lista& operator=(const Lista&) = delete;
  int n() const { return n_; }
  cups_dest_t* d() const { return d_; }

 private:
  int n_ = 0;
  cups_dest_t* d_ = nullptr;
};

class DestinosCups : public Destinos {
 public:
  Instaladas Le() override {
    Conexao c;
    Lista l(c);
    Instaladas r;
    for (int i = 0; i < l.n(); ++i) {
      const cups_dest_t& d = l.d()[i];
      // Instances (lpoptions' printer/instance) are option sets of one queue, not printers.
      if (d.instance) continue;
      const char* modelo = cupsGetOption("printer-make-and-model", d.num_options, d.options);
      const bool bruto = !modelo || std::strcmp(modelo, kRaw) == 0;
      r.lista.push_back({d.name, bruto});
      if (d.is_default && r.padrao.empty()) r.padrao = d.name;
    }
    // A default instance still makes its queue the default.
    for (int i = 0; r.padrao.empty() && i < l.n(); ++i) {
      if (l.d()[i].is_default) r.padrao = l.d()[i].name;
    }
    return r;
  }

  Papel PapelDe(const Destino& destino) override {
    Conexao c;
    Lista l(c);
    Papel p;
    cups_dest_t* d = cupsGetDest(destino.nome.c_str(), nullptr, l.n(), l.d());
    if (!d) return p;
    cups_dinfo_t* info = cupsCopyDestInfo(c.h(), d);
    cups_size_t tamanho{};
    if (info && cupsGetDestMediaDefault(c.h(), d, info, 0, &tamanho) && tamanho.width > 0 &&
        tamanho.length > 0) {
      p = Papel{tamanho.width / 100.0, tamanho.length / 100.0};
    }
    cupsFreeDestInfo(info);
    return p;
  }

  void Entrega(const Destino& destino, const std::string& bytes) override {
    Conexao c;
    const char* nome = destino.nome.c_str();
    const int job = cupsCreateJob(c.h(), nome, kTitulo, 0, nullptr);
    if (job == 0) {
      const std::string motivo = c.Motivo();
      // The server answers a missing queue with a bare HTTP error; asking for it tells.
      cups_dest_t* d = cupsGetNamedDest(c.h(), nome, nullptr);
      cupsFreeDests(d ? 1 : 0, d);
      const ipp_status_t busca = cupsLastError();
      if (!d && (busca == IPP_STATUS_ERROR_NOT_FOUND || !Falhou(busca))) {
        Erro("a impressora " + destino.nome + " não existe no servidor de impressão");
      }
      Erro("a impressora " + destino.nome + " recusou o documento (" + motivo + ")");
    }
    const char* formato = destino.bruto ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
    std::string falha;
    if (cupsStartDocument(c.h(), nome, job, kTitulo, formato, 1) != HTTP_STATUS_CONTINUE) {
      falha = "o documento não pôde ser começado";
    }
    for (std::size_t feito = 0; falha.empty() && feito < bytes.size();) {
      const std::size_t n = std::min<std::size_t>(bytes.size() - feito, 64 * 1024);
      if (cupsWriteRequestData(c.h(), bytes.data() + feito, n) != HTTP_STATUS_CONTINUE) {
        falha = "o envio do documento foi interrompido";
      }
      feito += n;
    }
    if (falha.empty() && Falhou(cupsFinishDocument(c.h(), nome))) {
      falha = "o documento não foi aceito";
    }
    if (falha.empty()) return;
    const std::string detalhe = c.Motivo();
    // A job that failed half-way is cancelled, never left held with half a document.
    if (!cupsCancelJob2(c.h(), nome, job, 0)) {
      try {
        Conexao outra;
        cupsCancelJob2(outra.h(), nome, job, 0);
      } catch (const Falha&) {
        // The server is gone; it drops the incomplete job itself.
      }
    }
    Erro("impressora " + destino.nome + ": " + falha + " (" + detalhe + ")");
  }
};

}  // namespace

std::unique_ptr<Destinos> NovosDestinosCups() {
  return std::make_unique<DestinosCups>();
}

}  // namespace quorvelt
