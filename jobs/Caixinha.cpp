#include "jobs/Caixinha.h"

#include <optional>

#include "devices/ConsultaEstado.h"
#include "devices/EnviaSerial.h"
#include "jobs/Desfaz.h"
#include "jobs/Envio.h"
#include "jobs/LinhasCaixinha.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

constexpr const char* kImpCheque = "ImpCheque";
constexpr const char* kFonte = "13.3 cpi";
constexpr const char* kSemImpCheque = "Não existe uma impressora chamado \"ImpCheque\" Configurado";
constexpr const char* kFimDeLinha = "\r\n";
// Empty lines after the last slip, so that it clears the tear bar.
constexpr int kAvanco = 10;

bool IniciaEpson(Plataforma& p, EstadoCaixinha& e) {
  e.vImpAnterior = p.impressoras.DeviceName();
  if (!SelecionaImpressora(p.impressoras, kImpCheque)) {
    erro::Anota(erro::kSemImpressora, kSemImpCheque);
    p.operador.Mensagem(kSemImpCheque);
    return false;
  }
  // If the batch will not run, the counter's printer goes back to what it was (where it is
  // still installed).
  Desfaz volta([&] { SelecionaImpressora(p.impressoras, e.vImpAnterior); });
  p.impressoras.FontName(kFonte);
  volta.Confirma();
  return true;
}

void Reinicia(EstadoCaixinha& e) {
  e.quantas = 0;
  e.recusadas = 0;
  e.digesto = {};
  e.detalhes.clear();
}

bool FinalizaEpson(Plataforma& p, EstadoCaixinha& e, diario::Registro& registro) {
  try {
    // Whatever happens, the counter's printer goes back to what it was; and nothing half-ended
    // may stay behind for the next job on this printer.
    Desfaz volta([&] { SelecionaImpressora(p.impressoras, e.vImpAnterior); });
    Desfaz descarta([&] { p.impressoras.KillDoc(); });
    for (int i = 0; i < kAvanco; ++i) p.impressoras.Print("");
    registro.Enviando([&] {
      return diario::Envio{kImpCheque, p.impressoras.Endereco(), e.digesto.Hex()};
    });
    EntregaDocumento(p.impressoras, registro);
    Reinicia(e);
    descarta.Confirma();
    SelecionaImpressora(p.impressoras, e.vImpAnterior);
    volta.Confirma();
    return true;
  } catch (...) {
    erro::AnotaExcecao();
    return false;
  }
}

bool FinalizaSerial(Plataforma& p, const Retrato& r, PortaSerial& comm, EstadoCaixinha& e,
                    diario::Registro& registro) {
  for (int i = 0; i < kAvanco; ++i) e.vTextoCaixinha += kFimDeLinha;
  comm.Settings(r.comm);
  DefinePorta(comm, r.serial);
  comm.PortOpen(true);
  bool enviado = false;
  std::optional<std::string> aviso;
  const std::string onde = "COM" + std::to_string(r.serial);
  try {
    Desfaz fecha([&] { comm.PortOpen(false); });
    // The printer is asked before the first byte and after the last; a refusal is told like a
    // failed send, and the batch stays collected for a second end.
    if (r.escposSerial) aviso = ConfereAntes(PerguntaDe(comm), onde);
    // The text stays collected: a batch that did not go out can be sent again by a second end.
    diario::Digesto digesto;
    digesto.Soma(e.vTextoCaixinha);
    registro.Enviando([&] {
      return diario::Envio{onde, EnderecoCom(p.armazem, r.serial), digesto.Hex()};
    });
    enviado = EnviaSerial(comm, e.vTextoCaixinha, p.operador, p.eventos);
    if (enviado && r.escposSerial) {
      try {
        if (auto depois = ConfereDepois(PerguntaDe(comm), onde)) aviso = depois;
      } catch (const Falha& f) {
        registro.EmDuvida(f.descricao());
        throw;
      }
      registro.Confirmado();
    }
    fecha.Confirma();
  } catch (const Falha& f) {
    if (f.numero() != erro::kNaoPronta && f.numero() != erro::kIncompleto) throw;
    erro::Anota(f.numero(), f.descricao());
    p.operador.Exclamacao(f.descricao());
    return false;
  }
  // A send that failed has closed the port already, before its box.
  if (comm.PortOpen()) comm.PortOpen(false);
  if (enviado && aviso) erro::Anota(erro::kAvisoImpressora, *aviso);
  return enviado;
}

}  // namespace

bool CaixinhaInicia(Plataforma& p, const Retrato& r, EstadoCaixinha& e) {
  try {
    switch (r.caixinha) {
      case TipoCaixinha::Epson:
        Reinicia(e);
        return IniciaEpson(p, e);
      case TipoCaixinha::Serial:
        Reinicia(e);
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
      ++e.recusadas;
      erro::Anota(
          erro::kForaDaLargura,
          erro::Mensagem(erro::kForaDaLargura) + " (" + std::to_string(modelo.largura) +
              " caracteres): o nome do salão com o código, ou a data com o valor, passa dela");
      return false;
    }
    if (aparelho == TipoCaixinha::Epson) {
      for (const auto& l : *linhas) {
        p.impressoras.Print(l);
        e.digesto.Soma(l);
        e.digesto.Soma("\n");
      }
    } else {
      // Appended in place; a batch that could not take the whole slip gets none of it.
      const std::size_t antes = e.vTextoCaixinha.size();
      try {
        for (const auto& l : *linhas) e.vTextoCaixinha.append(l).append(kFimDeLinha);
      } catch (...) {
        e.vTextoCaixinha.resize(antes);
        throw;
      }
    }
    ++e.quantas;
    if (!e.detalhes.empty()) e.detalhes += "; ";
    e.detalhes += vProf + " " + vValor;
    return true;
  } catch (...) {
    ++e.recusadas;
    erro::AnotaExcecao();
    return false;
  }
}

bool CaixinhaFinaliza(Plataforma& p, const Retrato& r, PortaSerial& comm, EstadoCaixinha& e,
                      diario::Registro& registro) {
  try {
    // A batch whose every slip was refused puts nothing on paper: no feed on the serial
    // printer, no empty document on the queue.
    if (e.quantas == 0 && e.recusadas > 0 &&
        (r.caixinha == TipoCaixinha::Epson || r.caixinha == TipoCaixinha::Serial)) {
      CaixinhaDescarta(p, r, e);
      erro::Anota(erro::kLoteVazio, erro::Mensagem(erro::kLoteVazio));
      return false;
    }
    switch (r.caixinha) {
      case TipoCaixinha::Epson:
        return FinalizaEpson(p, e, registro);
      case TipoCaixinha::Serial:
        return FinalizaSerial(p, r, comm, e, registro);
      default:
        erro::AnotaSemAparelho("Impressora/Caixinha", static_cast<int>(r.caixinha));
        return true;
    }
  } catch (...) {
    erro::AnotaExcecao();
    return false;
  }
}

void CaixinhaDescarta(Plataforma& p, const Retrato& r, EstadoCaixinha& e) {
  if (r.caixinha == TipoCaixinha::Epson) {
    Quieto([&] {
      if (p.impressoras.DeviceName() == kImpCheque) p.impressoras.KillDoc();
    });
    Quieto([&] { SelecionaImpressora(p.impressoras, e.vImpAnterior); });
  }
  e.vTextoCaixinha.clear();
  Reinicia(e);
}

}  // namespace quorvelt
