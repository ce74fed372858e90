// The CUPS printers' destinations: the server's queues in its order, and the default as every
// CUPS program takes it (the user's LPDEST or PRINTER, then lpoptions, then the server's); a
// queue's paper; a queue's state as the server says it (what the answers mean is decided in the
// core, devices/Estado.h). Every request goes on the module's own connection with a bounded
// wait (Pedido.h): a server that is down or stops answering fails the call within seconds,
// saying so.

#include <cups/cups.h>
#include <cups/pwg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "adapters/cups/DestinosCups.h"
#include "adapters/cups/Pedido.h"

namespace quorvelt::cups {

namespace {

// What cupsd calls a queue with no driver: on a local device, and on a network one (a
// workstation's queue forwarding to the print server's). A raw queue receives the document's
// lines as raw bytes; any other queue receives the page as PDF.
constexpr const char* kRaw = "Local Raw Printer";
constexpr const char* kRawRemota = "Remote Printer";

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

}  // namespace

Instaladas DestinosCups::Le() {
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
    Erro("o servidor de impressão " + servidor + " não deu a lista de impressoras (" + Mensagem(r) +
         ")");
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
    inst.lista.push_back(
        {nome, !modelo || std::strcmp(modelo, kRaw) == 0 || std::strcmp(modelo, kRawRemota) == 0});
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

Papel DestinosCups::PapelDe(const Destino& destino) {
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
  if (ipp_t* col =
          ippGetCollection(ippFindAttribute(r, "media-col-default", IPP_TAG_BEGIN_COLLECTION), 0)) {
    if (ipp_t* tam =
            ippGetCollection(ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION), 0)) {
      largura = ippGetInteger(ippFindAttribute(tam, "x-dimension", IPP_TAG_INTEGER), 0);
      altura = ippGetInteger(ippFindAttribute(tam, "y-dimension", IPP_TAG_INTEGER), 0);
    }
  }
  if (largura <= 0 || altura <= 0) {
    const char* nome = ippGetString(ippFindAttribute(r, "media-default", IPP_TAG_ZERO), 0, nullptr);
    if (pwg_media_t* midia = nome ? pwgMediaForPWG(nome) : nullptr) {
      largura = midia->width;
      altura = midia->length;
    }
  }
  if (largura > 0 && altura > 0) p = Papel{largura / 100.0, altura / 100.0};
  return p;
}

std::optional<Leitura> DestinosCups::LeEstado(const std::string& nome) {
  return LeFilaDoServidor(nome, "a impressora " + nome + " não existe no servidor de impressão");
}

int DestinosCups::Espera() const {
  return silencio_ && Relogio::now() - *silencio_ < kLembraSilencio ? kEsperaCurtaMs : kEsperaMs;
}

ipp_t* DestinosCups::Faz(Troca& t, ipp_t* pedido, const std::string& recurso,
                         const std::string& doc) {
  ipp_t* r = t.Pede(pedido, recurso, doc);
  ippDelete(pedido);
  if (t.quebra() == Quebra::Silencio) {
    silencio_ = Relogio::now();
  } else if (r) {
    silencio_.reset();
  }
  return r;
}

std::optional<Leitura> DestinosCups::LeFilaDoServidor(const std::string& fila,
                                                      const std::string& naoExiste) {
  Prazo prazo(Espera());
  Troca t(prazo, conexao_);
  ipp_t* pedido = NovoPedido(IPP_OP_GET_PRINTER_ATTRIBUTES, fila);
  PedeAtributos(pedido, {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
                         "printer-state-message", "job-hold-until-default"});
  ipp_t* r = Faz(t, pedido, "/printers/" + fila);
  retencao_.clear();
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
  retencao_ = Texto(r, "job-hold-until-default");
  return LeFila(a, std::chrono::system_clock::now());
}

std::unique_ptr<Destinos> NovosDestinosLibcups() {
  return std::make_unique<DestinosCups>();
}

}  // namespace quorvelt::cups
