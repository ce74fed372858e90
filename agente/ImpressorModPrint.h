#pragma once
// The component as the agent's printer: each job through a new control, as any host calls it
// (its start-up, the eight methods, the component's own refusals and status checks), with the
// operator's boxes relayed; the picture of what was sent drawn by the printer's twin from the
// bytes the job sent.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agente/Portas.h"

namespace quorvelt::agente {

// What the process sends while one lives (a job's document, for its picture): the bytes to its
// devices and raw printers, and each document (PDF) handed to a page printer.
class Captura {
 public:
  virtual ~Captura() = default;
  virtual std::string Bytes() const = 0;
  virtual std::vector<std::string> Paginas() const = 0;
};
using NovaCaptura = std::function<std::unique_ptr<Captura>()>;
// The pictures (PNG files' bytes) of what the component sent, or why there are none.
struct Figuras {
  std::vector<std::string> pngs;
  std::string motivo;  // when `pngs` is empty and something could have been drawn
};
// The pictures of a raw stream (one per slip, leaf or label; none when the bytes are no device
// language the twin reads) or of a page printer's PDF (one per page). The host hands it over
// (the printer's twin and the page programs are rooms above this one).
using Desenha = std::function<Figuras(const std::string& bytes)>;
// A stand-in for the station's serial printer while a preview runs: a terminal device the port
// opens at `Caminho()`, taking whatever is sent to it. The host hands it over (a device is an
// adapter's).
class Substituto {
 public:
  virtual ~Substituto() = default;
  virtual std::string Caminho() const = 0;
};
using NovoSubstituto = std::function<std::unique_ptr<Substituto>()>;

class ImpressorModPrint : public Impressor {
 public:
  ImpressorModPrint(std::string estacao, NovaCaptura captura, Desenha desenha,
                    NovoSubstituto substituto = {})
      : estacao_(std::move(estacao)),
        captura_(std::move(captura)),
        desenha_(std::move(desenha)),
        substituto_(std::move(substituto)) {}
  Saida Imprime(const Trabalho& t, OperadorHost& operador) override;
  std::string Checklist() override;

 private:
  // A "previa" job: the same document on the station's settings, with every device it could
  // reach replaced by a stand-in, and no journal.
  Saida Ensaio(const Trabalho& t);

  std::string estacao_;
  NovaCaptura captura_;
  Desenha desenha_;
  NovoSubstituto substituto_;
};

// The journal's key of a station's job.
std::string ChaveDoTrabalho(const std::string& estacao, const std::string& id);

}  // namespace quorvelt::agente
