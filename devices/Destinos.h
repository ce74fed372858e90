#pragma once
// Where the printer service finds its installed printers and delivers ended documents: the
// print server, or folder printers. Each kind is one adapter file.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "devices/Documento.h"
#include "devices/Estado.h"

namespace quorvelt {

struct Destino {
  std::string nome;
  bool bruto = false;  // receives raw lines, cannot draw
};

struct Instaladas {
  std::vector<Destino> lista;  // in the system's order
  std::string padrao;          // the default printer's name, "" when there is none
};

class Destinos {
 public:
  virtual ~Destinos() = default;
  virtual Instaladas Le() = 0;
  // The paper of that printer's pages.
  virtual Papel PapelDe(const Destino& destino) = 0;
  // Sends one ended document whole, or fails leaving nothing of it on the printer.
  virtual void Entrega(const Destino& destino, const std::string& bytes) = 0;
  // How long the next deliveries are followed until they come out, where the source can tell
  // (a print server); folder printers have nothing to follow.
  virtual void Acompanha(std::chrono::seconds espera) { (void)espera; }
  // Where that printer's documents go, for the journal ("cups", a folder).
  virtual std::string Endereco(const Destino& destino) {
    (void)destino;
    return {};
  }
  // What became of the last document Entrega took: the server's job and its state, or the
  // file it was written to; empty where nothing is known.
  virtual std::string UltimaEntrega() { return {}; }
  // What the source says of that printer now; empty where it says nothing (folder printers).
  virtual std::optional<Leitura> LeEstado(const std::string& nome) {
    (void)nome;
    return std::nullopt;
  }
};

}  // namespace quorvelt
