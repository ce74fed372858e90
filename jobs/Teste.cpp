#include "jobs/Teste.h"

#include <optional>
#include <vector>

#include "devices/ConsultaEstado.h"
#include "devices/EnviaSerial.h"
#include "jobs/Carteirinha.h"
#include "jobs/Desfaz.h"
#include "jobs/Envio.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

// The digits the label and the page carry as bars: an even count, as Interleaved 2 of 5 pairs
// them.
constexpr const char* kCodigo = "0123456789";

std::vector<std::string> Linhas(const std::string& onde, const std::string& salao) {
  return {"TESTE DE IMPRESSAO - " + onde, "Acentos: ç ã õ é  Ç Ã Õ É", salao,
          "Se estas linhas saíram inteiras, a impressora está pronta.", ""};
}

std::string NaoPerguntada(const std::string& onde) {
  return "a impressora não é perguntada (Estado/" + onde + " não é escpos)";
}

std::string Serial(Plataforma& p, const Retrato& r, PortaSerial& comm, const std::string& onde,
                   const std::string& salao, diario::Registro& registro) {
  std::string texto;
  for (const std::string& l : Linhas(onde, salao)) texto += l + "\r\n";
  for (int i = 0; i < 4; ++i) texto += "\r\n";
  comm.Settings(r.comm);
  DefinePorta(comm, r.serial);
  comm.PortOpen(true);
  Desfaz fecha([&] { comm.PortOpen(false); });
  if (r.escposSerial) ConfereAntes(PerguntaDe(comm), onde);
  registro.Enviando([&] {
    diario::Digesto d;
    d.Soma(texto);
    return diario::Envio{onde, EnderecoCom(p.armazem, r.serial), d.Hex()};
  });
  if (!EnviaSerial(comm, texto, p.operador, p.eventos)) {
    const erro::Motivo m = erro::Ultimo();
    throw Falha(m.numero, m.texto);
  }
  std::string resposta = NaoPerguntada(onde);
  if (r.escposSerial) {
    std::optional<std::string> aviso;
    try {
      aviso = ConfereDepois(PerguntaDe(comm), onde);
    } catch (const Falha& f) {
      registro.EmDuvida(f.descricao());
      throw;
    }
    registro.Confirmado();
    resposta = aviso ? *aviso : "a impressora em " + onde + " está pronta";
  }
  fecha.Confirma();
  comm.PortOpen(false);
  return resposta;
}

std::string Nome(const std::string& salao) {
  return "TESTE ç ã õ é " + salao;
}

std::string Lpt1(Plataforma& p, const Retrato& r, const std::string& salao,
                 diario::Registro& registro) {
  Retrato cartao = r;
  cartao.carteirinha = TipoCarteirinha::Ppla;
  erro::Limpa();
  if (!ImprimeCarteirinha(p, cartao, kCodigo, Nome(salao), registro)) {
    const erro::Motivo m = erro::Ultimo();
    throw Falha(m.numero, m.texto);
  }
  if (erro::Ultimo().numero == erro::kAvisoImpressora) return erro::Ultimo().texto;
  if (!r.escposLpt1) return NaoPerguntada("LPT1");
  return "a impressora em LPT1 está pronta";
}

// What the print server said of the document and of the printer after it.
std::string DoServidor(ServicoImpressao& s, const std::string& nome) {
  std::string r;
  if (erro::Ultimo().numero == erro::kAvisoImpressora) r = erro::Ultimo().texto;
  if (const std::string entrega = s.UltimaEntrega(); !entrega.empty()) {
    r += (r.empty() ? "" : "; ") + entrega;
  }
  if (const auto l = s.EstadoDe(nome)) r += (r.empty() ? "" : "; ") + Descreve(*l, nome);
  return r.empty() ? "entregue a " + nome + " (ninguém diz o estado desta impressora)" : r;
}

std::string NaImpressora(Plataforma& p, const Retrato& r, const std::string& pedido,
                         const std::string& salao, diario::Registro& registro) {
  ServicoImpressao& s = p.impressoras;
  const std::string anterior = s.DeviceName();
  const std::string nome = pedido == "padrao" ? anterior : pedido;
  if (nome.empty()) {
    throw Falha(erro::kSemImpressora,
                erro::Mensagem(erro::kSemImpressora) + ": não há impressora padrão");
  }
  if (!SelecionaImpressora(s, nome)) {
    throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) +
                                          ": não existe uma impressora chamada \"" +
                                          utf8::SemControles(nome) + "\"");
  }
  // The counter's printer is current again afterwards, whatever happens.
  Desfaz volta([&] { SelecionaImpressora(s, anterior); });
  erro::Limpa();
  if (nome == "ImpCheque") {
    // The tip slips' printer takes text lines, raw or as a page.
    Desfaz descarta([&] { s.KillDoc(); });
    diario::Digesto d;
    for (const std::string& l : Linhas(nome, salao)) {
      s.Print(l);
      d.Soma(l);
      d.Soma("\n");
    }
    for (int i = 0; i < 4; ++i) s.Print("");
    registro.Enviando([&] { return diario::Envio{nome, s.Endereco(), d.Hex()}; });
    EntregaDocumento(s, registro);
    descarta.Confirma();
  } else {
    // A label on a raw printer, a page on any other: the card's own documents.
    Retrato cartao = r;
    cartao.carteirinha = s.Desenha() ? TipoCarteirinha::Laser : TipoCarteirinha::PplbModelo2;
    if (!ImprimeCarteirinha(p, cartao, kCodigo, Nome(salao), registro)) {
      const erro::Motivo m = erro::Ultimo();
      throw Falha(m.numero, m.texto);
    }
  }
  const std::string resposta = DoServidor(s, nome);
  SelecionaImpressora(s, anterior);
  volta.Confirma();
  return resposta;
}

}  // namespace

std::string ImprimeTeste(Plataforma& p, const Retrato& r, PortaSerial& comm,
                         const std::string& dispositivo, const std::string& salao,
                         diario::Registro& registro) {
  const std::string nome = utf8::SemControles(salao);
  if (dispositivo.starts_with("COM") && dispositivo.size() > 3) {
    return Serial(p, r, comm, dispositivo, nome, registro);
  }
  if (dispositivo == "LPT1") return Lpt1(p, r, nome, registro);
  return NaImpressora(p, r, dispositivo, nome, registro);
}

}  // namespace quorvelt
