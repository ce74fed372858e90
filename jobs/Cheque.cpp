#include "jobs/Cheque.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "devices/ConsultaEstado.h"
#include "devices/EnviaSerial.h"
#include "devices/EscPos.h"
#include "jobs/Desfaz.h"
#include "jobs/Envio.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Calendario.h"
#include "text/Extenso.h"
#include "text/QuebraLinha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

constexpr std::size_t kLarguraCampo = 18;
constexpr std::size_t kBrancosCampo = 68;  // before the figure field on the serial stream
constexpr const char* kCidade = "SAO PAULO";
constexpr const char* kImpChq = "ImpChq";

// Zero-padded decimal digits, at least `largura` of them.
std::string Digitos(std::int64_t v, std::size_t largura) {
  const bool negativo = v < 0;
  std::uint64_t u = negativo ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string r;
  do {
    r.insert(r.begin(), static_cast<char>('0' + u % 10));
    u /= 10;
  } while (u != 0);
  if (r.size() < largura) r.insert(0, largura - r.size(), '0');
  if (negativo) r.insert(r.begin(), '-');
  return r;
}

// The last two digits counted on a cycle of a hundred, as a two-digit year: -1 gives "99".
std::string DoisDigitosMod100(std::int64_t v) {
  return Digitos(((v % 100) + 100) % 100, 2);
}

const std::string& Mes(const std::array<std::string, 12>& meses, int mes) {
  if (mes < 1 || mes > 12)
    throw Falha(erro::kValorInvalido,
                erro::Mensagem(erro::kValorInvalido) + ": mês " + std::to_string(mes));
  return meses[static_cast<std::size_t>(mes - 1)];
}

// Texts placed on the device carry no control character, so a payee cannot send a command.
std::string TextoHost(std::string_view s) {
  return utf8::SemControles(s);
}

}  // namespace

std::string CampoValor(Moeda valor, const Separadores& sep) {
  std::string campo =
      "(" + utf8::SemBrancos(FormataValor(DeMoeda(valor), sep.milhar, sep.decimal)) + ")";
  const std::size_t tam = utf8::Comprimento(campo);
  if (tam < kLarguraCampo) campo.insert(0, kLarguraCampo - tam, ' ');
  for (char& c : campo) {
    if (c == ',') {
      c = '.';
    } else if (c == '.') {
      c = ',';
    }
  }
  return campo;
}

std::vector<std::string> FluxoSerial(Moeda valor, std::string_view razaoSocial,
                                     const DataHora& hoje, const std::array<std::string, 12>& meses,
                                     const Separadores& sep) {
  std::string extenso;
  extenso.reserve(256);
  ExtensoEm(valor, extenso);
  const LinhasExtenso linhas = Linhas(extenso, kLarguraSerial);
  const std::string campo = CampoValor(valor, sep);
  // A widened figure field takes its extra characters from the blanks, so it still ends in the
  // same column.
  const std::size_t tamCampo = utf8::Comprimento(campo);
  const std::size_t extra = tamCampo > kLarguraCampo ? tamCampo - kLarguraCampo : 0;
  const std::size_t brancos = extra < kBrancosCampo ? kBrancosCampo - extra : 0;

  std::string data;
  data.reserve(96);
  data.append(27, ' ').append(kCidade).append(12, ' ');
  data.append(Digitos(hoje.dia, 2)).append(10, ' ');
  data.append(Mes(meses, hoje.mes)).append(10, ' ');
  data.append(DoisDigitosMod100(hoje.ano));

  // The commands as the slip printer's ESC/POS command reference gives them.
  constexpr char kEsc = static_cast<char>(escpos::kEsc);
  return {
      {kEsc, '@'},               // ESC @: initialise the printer
      {kEsc, '3', '\x14'},       // ESC 3 n: line spacing of 20 motion units
      {kEsc, '!', '\x01'},       // ESC ! n: print mode, font B
      {kEsc, 'C', '\x0e'},       // ESC C n: page length of 14 lines
      {kEsc, 'c', '0', '\x04'},  // ESC c 0 n: the paper to print on, the slip
      std::string(brancos, ' ') + campo,
      "\n",
      "\n",
      "\n",
      {kEsc, '3', '\x12'},  // ESC 3 n: line spacing of 18 motion units
      linhas.l1 + "\n",
      "\n",
      linhas.l2 + "\n",
      "\n",
      TextoHost(razaoSocial) + "\n",
      "\n",
      std::move(data),
      "\f",
  };
}

std::string AnoMesDia(const DataHora& d) {
  return Digitos(d.ano, 4) + Digitos(d.mes, 2) + Digitos(d.dia, 2);
}

namespace {

Falha DataInvalida(std::string_view vtxtData, const char* porque) {
  // The operator sees enough of the date to recognise it, never a page of text.
  std::string mostrada = utf8::Valido(utf8::SemControles(vtxtData));
  if (utf8::Comprimento(mostrada) > 20) mostrada = utf8::Prefixo(mostrada, 20) + "...";
  return Falha(erro::kDataInvalida,
               erro::Mensagem(erro::kDataInvalida) + ": \"" + mostrada + "\" (" + porque + ")");
}

}  // namespace

std::string DataBomPara(std::string_view vtxtData, std::string_view separador) {
  std::int64_t ano = 0, mes = 0, dia = 0;
  try {
    ano = ParaInteiro(utf8::Trecho(vtxtData, 0, 4));
    mes = ParaInteiro(utf8::Trecho(vtxtData, 4, 2));
    dia = ParaInteiro(utf8::Trecho(vtxtData, 6, 2));
  } catch (const Falha&) {
    throw DataInvalida(vtxtData, "esperado aaaammdd");
  }
  const DataCivil d = DataRolada(ano, mes, dia);
  // Past the calendar's years its two printed digits would name a date of another century.
  if (d.ano < 1 || d.ano > 9999) throw DataInvalida(vtxtData, "fora dos anos 1 a 9999");
  std::string r = Digitos(d.dia, 2);
  r.append(separador).append(Digitos(d.mes, 2)).append(separador).append(DoisDigitosMod100(d.ano));
  return r;
}

std::vector<ItemPagina> ItensPagina(Moeda valor, std::string_view vtxtData,
                                    std::string_view razaoSocial, const DataHora& hoje,
                                    const std::array<std::string, 12>& meses,
                                    const Separadores& sep) {
  const LinhasExtenso linhas = Linhas(Extenso(valor), kLarguraPagina);
  std::vector<ItemPagina> r{
      {14.0, 0.2, 11.0, CampoValor(valor, sep)},
      {9.0, 1.0, 2.0, linhas.l1},
      {std::nullopt, 1.6, 0.5, linhas.l2},
      {std::nullopt, 2.2, 0.5, TextoHost(razaoSocial)},
      {std::nullopt, 2.9, 7.5, kCidade},
      {std::nullopt, 2.9, 10.9, Digitos(hoje.dia, 2)},
      {std::nullopt, 2.9, 12.0, Mes(meses, hoje.mes)},
  };
  if (AnoMesDia(hoje) != vtxtData)
    r.push_back({std::nullopt, 5.5, 11.5, "BOM P/: " + DataBomPara(vtxtData, sep.data)});
  return r;
}

std::string MensagemFalha(int numero, std::string_view descricao) {
  std::string r = "Erro na impressão do cheque :" + Digitos(numero, 10);
  // The description may quote a host's text or a device's name: only the message's own line
  // break is left, so nothing can forge a line of its own.
  if (!descricao.empty()) r.append("\n").append(utf8::Valido(utf8::SemControles(descricao)));
  return r;
}

namespace {

// What the job has touched, so that a failure can undo it.
struct Rastro {
  PortaSerial* porta = nullptr;  // set once the port may be open
  bool naImpChq = false;         // "ImpChq" made current: a document may be begun
  std::optional<std::string> anterior;
};

void Restaura(ServicoImpressao& servico, const Rastro& r) {
  if (r.anterior) SelecionaImpressora(servico, *r.anterior);
}

// Leaves no trace on the devices before the operator reads the failure: while the box is up
// the host may call again, and must find the port closed and no half page to append to.
void Falhou(Plataforma& p, Rastro& r, int numero, const std::string& descricao) {
  erro::Anota(numero, descricao);
  Quieto([&] {
    if (r.porta && r.porta->PortOpen()) r.porta->PortOpen(false);
  });
  if (r.naImpChq) Quieto([&] { p.impressoras.KillDoc(); });
  Quieto([&] { Restaura(p.impressoras, r); });
  Quieto([&] { p.operador.Mensagem(MensagemFalha(numero, descricao)); });
  Quieto([&] { p.cursor.MousePointer(Cursor::Forma::Padrao); });
}

// The answer after the last piece comes once what is still queued has left: the bound grows by
// the time the line needs for it (ten seconds more when its speed is unknown).
std::chrono::milliseconds PrazoDepois(PortaSerial& comm) {
  const double bps = comm.BytesPorSegundo();
  const int pendente = std::max(0, comm.OutBufferCount());
  const auto fila =
      bps > 0
          ? std::chrono::milliseconds(static_cast<long long>(std::ceil(1000.0 * pendente / bps)))
          : std::chrono::milliseconds(10000);
  return kPrazoPergunta + fila;
}

// The port is opened and set up before the operator is asked for a leaf: a missing device, a
// denied permission or line settings the port refuses are told while the leaf is still in the
// operator's hand. The port stays held while the box is up, so nothing else takes the printer
// between the leaf going in and the check going out. Gives the printer's notice, when it had
// one and the check still went.
std::optional<std::string> Serial(Plataforma& p, const Retrato& retrato, PortaSerial& comm,
                                  Rastro& r, const std::vector<std::string>& fluxo,
                                  diario::Registro& registro) {
  comm.Settings(retrato.comm);
  DefinePorta(comm, retrato.serial);
  comm.PortOpen(true);
  // Only a port this call opened is closed on failure: a call made while the box is up finds
  // the port in use, and must not close it under the check waiting for it.
  r.porta = &comm;
  std::optional<std::string> aviso;
  const std::string onde = "COM" + std::to_string(retrato.serial);
  // Asked before the operator is told to insert the leaf: a printer that cannot print fails
  // the call with the leaf still in the operator's hand; and asked again once it is placed, so
  // a cover opened to insert it wastes no check.
  if (retrato.escposSerial) ConfereAntes(PerguntaDe(comm), onde);
  p.operador.Mensagem("Coloque o cheque na impressora, e após a impressão, pressione OK");
  if (retrato.escposSerial) aviso = ConfereAntes(PerguntaDe(comm), onde);
  diario::Digesto digesto;
  for (const auto& peca : fluxo) digesto.Soma(peca);
  registro.Enviando([&] {
    return diario::Envio{onde, EnderecoCom(p.armazem, retrato.serial), digesto.Hex()};
  });
  for (const auto& peca : fluxo) comm.Output(peca);
  if (retrato.escposSerial) {
    try {
      if (auto depois = ConfereDepois(PerguntaDe(comm), onde, PrazoDepois(comm))) aviso = depois;
    } catch (const Falha& f) {
      registro.EmDuvida(f.descricao());
      throw;
    }
    registro.Confirmado();
  }
  comm.PortOpen(false);
  return aviso;
}

void Pagina(Plataforma& p, Rastro& r, const std::vector<ItemPagina>& itens,
            const std::string& vNumCheque, diario::Registro& registro) {
  ServicoImpressao& s = p.impressoras;
  r.anterior = s.DeviceName();
  if (!SelecionaImpressora(s, kImpChq)) {
    // The call still answers True: the operator has been told. The host can read why nothing
    // was printed.
    constexpr const char* kSemImpChq =
        "Nao existe uma impressora com o nome \"ImpChq\" Configurado";
    erro::Anota(erro::kSemImpressora, kSemImpChq);
    p.operador.Mensagem(kSemImpChq);
    Restaura(s, r);
    return;
  }
  r.naImpChq = true;
  // The server is asked before the operator is told to insert the leaf: a queue that is paused
  // or refuses documents fails the call with the leaf still in the operator's hand.
  if (const auto l = s.EstadoDe(kImpChq); l && DecideAntes(*l) == Acao::Recusa) {
    throw Falha(erro::kNaoPronta, erro::Mensagem(erro::kNaoPronta) + ": " + Descreve(*l, kImpChq));
  }
  s.ScaleMode(7);
  s.FontName("Arial");
  s.FontSize(9);
  p.operador.Mensagem("Coloque o cheque numero [" + TextoHost(vNumCheque) +
                      "] impressora, e pressione OK");
  diario::Digesto digesto;
  for (const auto& item : itens) {
    if (item.fonte) s.FontSize(*item.fonte);
    s.CurrentY(item.y);
    s.CurrentX(item.x);
    s.Print(item.texto);
    digesto.Soma(item.texto);
    digesto.Soma("\n");
  }
  registro.Enviando([&] { return diario::Envio{kImpChq, s.Endereco(), digesto.Hex()}; });
  EntregaDocumento(s, registro);
  r.naImpChq = false;
  // The check has left: a counter's printer that cannot be made current again must not report
  // it unprinted, or the host would print a second check.
  Quieto([&] { Restaura(s, r); });
}

}  // namespace

bool ImprimeCheque(Plataforma& p, const Retrato& r, PortaSerial& comm, const std::string& vValor,
                   const std::string& vtxtData, const std::string& vNumCheque,
                   const std::string& gRazaoSocSalao, diario::Registro& registro) {
  Rastro rastro;
  try {
    const TipoCheque tipo = r.cheque;
    if (tipo == TipoCheque::Serial || tipo == TipoCheque::ImpChq) {
      // Everything is built before the operator is asked for a check, so an amount or a date
      // that cannot be printed stops the job with no check wasted and nothing on the device.
      // An amount the reading does not take whole ("12,50" would print 12) is refused here.
      const Moeda valor = LeValorExato(vValor);
      const DataHora hoje = p.relogio.Agora();
      const Separadores sep{p.localidade.SeparadorMilhar(), p.localidade.SeparadorDecimal(),
                            p.localidade.SeparadorData()};
      if (tipo == TipoCheque::Serial) {
        const auto aviso = Serial(p, r, comm, rastro,
                                  FluxoSerial(valor, gRazaoSocSalao, hoje, r.meses, sep), registro);
        if (aviso) erro::Anota(erro::kAvisoImpressora, *aviso);
      } else {
        Pagina(p, rastro, ItensPagina(valor, vtxtData, gRazaoSocSalao, hoje, r.meses, sep),
               vNumCheque, registro);
      }
    } else {
      erro::AnotaSemAparelho("Impressora/Cheque", static_cast<int>(tipo));
    }
    p.cursor.MousePointer(Cursor::Forma::Padrao);
    return true;
  } catch (const Falha& f) {
    Falhou(p, rastro, f.numero(), f.descricao());
  } catch (const std::exception& e) {
    Falhou(p, rastro, erro::kInterno, erro::Mensagem(erro::kInterno) + ": " + e.what());
  } catch (...) {
    Falhou(p, rastro, erro::kInterno, erro::Mensagem(erro::kInterno));
  }
  return false;
}

}  // namespace quorvelt
