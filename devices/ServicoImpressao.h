#pragma once
// The system printer service: installed printers by device name, one current printer per
// process, and drawing on the current printer's page. Texts are UTF-8.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "devices/Desenho.h"
#include "devices/Estado.h"

namespace quorvelt {

class ServicoImpressao : public Desenho {
 public:
  // Every installed printer's device name, in the system's order.
  virtual std::vector<std::string> Printers() = 0;
  // Device name of the current printer ("" when there is none).
  virtual std::string DeviceName() = 0;
  // Makes Printers()[indice] the current printer.
  virtual void Printer(std::size_t indice) = 0;

  // Everything printed on the current printer since its last EndDoc leaves as one document;
  // a switch to another printer and back in between does not end it.
  virtual void EndDoc() = 0;
  // Discards the current printer's document begun since its last EndDoc, so nothing
  // half-printed reaches the device or the next job.
  virtual void KillDoc() = 0;
  // Whether the current printer draws lines and boxes; a raw printer takes text lines only.
  virtual bool Desenha() { return true; }
  // How long the next EndDoc follows its document on a print server until it comes out; 0
  // (the default) only reads its state once the server took it.
  virtual void AcompanhaSaida(std::chrono::seconds espera) { (void)espera; }
  // Where the current printer's documents go ("cups", a folder), for the journal.
  virtual std::string Endereco() { return {}; }
  // What became of the last document EndDoc delivered (the server's job and its state, or the
  // file written); empty where nothing is known.
  virtual std::string UltimaEntrega() { return {}; }
  // What the print server says of the installed printer `nome` now; empty where nobody says.
  virtual std::optional<Leitura> EstadoDe(const std::string& nome) {
    (void)nome;
    return std::nullopt;
  }
};

// Walks the installed printers in order and makes current the first whose device name equals
// `nome` exactly. Returns whether one was found; otherwise the current printer is unchanged.
bool SelecionaImpressora(ServicoImpressao& servico, const std::string& nome);

}  // namespace quorvelt
