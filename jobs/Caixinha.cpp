#include "jobs/Caixinha.h"

#include "devices/EnviaSerial.h"
#include "jobs/LinhasCaixinha.h"
#include "platform/Erros.h"

namespace quorvelt {

namespace {

constexpr const char* kImpCheque = "ImpCheque";
constexpr const char* kFonte = "13.3 cpi";
constexpr const char* kSemImpCheque = "Não existe uma impressora chamado \"ImpCheque\" Configurado";
constexpr const char* kFimDeLinha = "\r\n";
// Empty lines after the last slip, so that it clears the tear bar.
constexpr int kAvanco = 10;

// The remembered printer becomes current again where it is still installed; a failure here
// must not hide the one being reported.
void RestauraAnterior(ServicoImpressao& impressoras, const std::string& nome) noexcept {
  try {
    SelecionaImpressora(impressoras, nome);
  } catch (...) {
  }
}

bool IniciaEpson(Plataforma& p, EstadoCaixinha& e) {
  e.vImpAnterior = p.impressoras.DeviceName();
  if (!SelecionaImpressora(p.impressoras, kImpCheque)) {
    erro::Anota(erro::kSemImpressora, kSemImpCheque);
    p.operador.Mensagem(kSemImpCheque);
    return false;
  }
  try {
    p.impressoras.FontName(kFonte);
  } catch (...) {
    // The batch will not run: the counter's printer goes back to what it was.
    RestauraAnterior(p.impressoras, e.vImpAnterior);
    throw;
  }
  return true;
}

bool FinalizaEpson(Plataforma& p, EstadoCaixinha& e) {
  bool encerrado = false;
  try {
    for (int i = 0; i < kAvanco; ++i) p.impressoras.Print("");
    p.impressoras.EndDoc();
    encerrado = true;
    SelecionaImpressora(p.impressoras, e.vImpAnterior);
    return true;
  } catch (...) {
    erro::AnotaExcecao();
    // Nothing half-ended may stay behind for the next job on this printer.
    if (!encerrado) {
      try {
        p.impressoras.KillDoc();
      } catch (...) {
      }
    }
    RestauraAnterior(p.impressoras, e.vImpAnterior);
    return false;
  }
}

bool FinalizaSerial(Plataforma& p, const Retrato& r, PortaSerial& comm, EstadoCaixinha& e) {
  for (int i = 0; i < kAvanco; ++i) e.vTextoCaixinha += kFimDeLinha;
  comm.Settings(r.comm);
  DefinePorta(comm, r.serial);
  comm.PortOpen(true);
  bool enviado = false;
  try {
    // The text stays collected: a batch that did not go out can be sent again by a second end.
    enviado = EnviaSerial(comm, e.vTextoCaixinha, p.operador, p.eventos);
  } catch (...) {
    try {
      comm.PortOpen(false);
    } catch (...) {
    }
    throw;
  }
  // A send that failed has closed the port already, before its box.
  if (comm.PortOpen()) comm.PortOpen(false);
  return enviado;
}

}  // namespace

bool CaixinhaInicia(Plataforma& p, const Retrato& r, EstadoCaixinha& e) {
  try {
    switch (r.caixinha) {
      case TipoCaixinha::Epson:
        return IniciaEpson(p, e);
      case TipoCaixinha::Serial:
        e.vTextoCaixinha.clear();
        return true;
      default:
        erro::AnotaSemAparelho("Impressora/Caixinha", static_cast<int>(r.caixinha));
        return false;
    }
  } catch (...) {
    erro::AnotaExcecao();
    return false;
  }
}

bool CaixinhaImprime(Plataforma& p, const Retrato& r, EstadoCaixinha& e,
                     const std::string& vNomeSalao, const std::string& vCodDempio,
                     const std::string& vValor, const std::string& vProf) {
  try {
    const TipoCaixinha aparelho = r.caixinha;
    if (aparelho != TipoCaixinha::Serial && aparelho != TipoCaixinha::Epson) {
      erro::AnotaSemAparelho("Impressora/Caixinha", static_cast<int>(aparelho));
      return true;
    }
    const ModeloCaixinha& modelo = aparelho == TipoCaixinha::Epson ? ModeloEpson() : ModeloSerial();
    const auto linhas = LinhasCaixinha(modelo, {vNomeSalao, vCodDempio, vValor, vProf},
                                       Carimbo(p.relogio, p.localidade));
    // A slip that cannot be laid out leaves nothing of itself in the batch.
    if (!linhas) {
      erro::Anota(
          erro::kForaDaLargura,
          erro::Mensagem(erro::kForaDaLargura) + " (" + std::to_string(modelo.largura) +
              " caracteres): o nome do salão com o código, ou a data com o valor, passa dela");
      return false;
    }
    if (aparelho == TipoCaixinha::Epson) {
      for (const auto& l : *linhas) p.impressoras.Print(l);
    } else {
      std::string texto;
      for (const auto& l : *linhas) texto += l + kFimDeLinha;
      e.vTextoCaixinha += texto;
    }
    return true;
  } catch (...) {
    erro::AnotaExcecao();
    return false;
  }
}

bool CaixinhaFinaliza(Plataforma& p, const Retrato& r, PortaSerial& comm, EstadoCaixinha& e) {
  try {
    switch (r.caixinha) {
      case TipoCaixinha::Epson:
        return FinalizaEpson(p, e);
      case TipoCaixinha::Serial:
        return FinalizaSerial(p, r, comm, e);
      default:
        erro::AnotaSemAparelho("Impressora/Caixinha", static_cast<int>(r.caixinha));
        return true;
    }
  } catch (...) {
    erro::AnotaExcecao();
    return false;
  }
}

}  // namespace quorvelt
