#include "tests/fakes/Fakes.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"
#include "twin/virtual/RespostaEscPos.h"

namespace quorvelt::fakes {

std::string Num(double v) {
  std::ostringstream o;
  o.precision(10);
  o << v;
  return o.str();
}

std::string Visivel(const std::string& s) {
  std::string r;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", b);
      r += buf;
    } else {
      r += c;
    }
  }
  return r;
}

void Registro::Anota(const std::string& linha) {
  chamadas.push_back(linha);
  if (diario) diario->push_back(linha);
  if (!falharEm.empty() && linha.rfind(falharEm, 0) == 0 && ++vistas_ == falharNaVez) {
    throw Falha(numeroFalha, "falha simulada em " + linha);
  }
}

// --- store ---

std::string FakeArmazem::Le(const std::string& secao, const std::string& chave,
                            const std::string& padrao) {
  Anota("Le " + secao + "/" + chave);
  const auto it = valores.find({secao, chave});
  return it == valores.end() ? padrao : it->second;
}

void FakeArmazem::Grava(const std::string& secao, const std::string& chave,
                        const std::string& valor) {
  Anota("Grava " + secao + "/" + chave + "=" + valor);
  valores[{secao, chave}] = valor;
}

void FakeArmazem::GravaLote(const std::vector<Entrada>& lote) {
  for (const Entrada& e : lote) Anota("Grava " + e.secao + "/" + e.chave + "=" + e.valor);
  for (const Entrada& e : lote) valores[{e.secao, e.chave}] = e.valor;
}

std::optional<std::string> FakeArmazem::Valor(const std::string& secao,
                                              const std::string& chave) const {
  const auto it = valores.find({secao, chave});
  if (it == valores.end()) return std::nullopt;
  return it->second;
}

// --- serial ---

void FakeSerial::Settings(const std::string& texto) {
  Anota("serial Settings " + texto);
  settings = texto;
}

void FakeSerial::CommPort(std::int16_t numero) {
  Anota("serial CommPort " + std::to_string(numero));
  if (numero <= 0) throw Falha(erro::kPortaInvalida, erro::Mensagem(erro::kPortaInvalida));
  commPort = numero;
}

void FakeSerial::PortOpen(bool abrir) {
  Anota(std::string("serial PortOpen ") + (abrir ? "true" : "false"));
  if (!abrir) {
    aberta = false;
    pendente = 0;
    return;
  }
  if (aberta) throw Falha(erro::kPortaJaAberta, erro::Mensagem(erro::kPortaJaAberta));
  if (commPort <= 0) throw Falha(erro::kPortaInvalida, erro::Mensagem(erro::kPortaInvalida));
  if (!existentes.count(commPort))
    throw Falha(erro::kPortaInexistente, erro::Mensagem(erro::kPortaInexistente));
  aberta = true;
}

void FakeSerial::Output(const std::string& texto) {
  Anota("serial Output " + Visivel(texto));
  if (!aberta) throw Falha(erro::kPortaFechada, erro::Mensagem(erro::kPortaFechada));
  saidas.push_back(texto);
  recebido += texto;
  pendente += static_cast<int>(utf8::Comprimento(texto));
}

int FakeSerial::OutBufferSize() {
  Anota("serial OutBufferSize");
  return tamanhoBuffer;
}

int FakeSerial::OutBufferCount() {
  pendente = std::max(0, pendente - drenoPorConsulta);
  Anota("serial OutBufferCount " + std::to_string(pendente));
  return pendente;
}

void FakeSerial::DescartaSaida() {
  Anota("serial DescartaSaida");
  pendente = 0;
}

void FakeSerial::AguardaSaida(std::chrono::milliseconds ate) {
  ++aguardas;
  descansos.push_back(ate);
}

std::optional<std::string> FakeSerial::Pergunta(std::string_view pedido, std::size_t maximo,
                                                std::chrono::milliseconds prazo) {
  Anota("serial Pergunta " + Visivel(std::string(pedido)));
  if (!aberta) throw Falha(erro::kPortaFechada, erro::Mensagem(erro::kPortaFechada));
  if (!impressora) return std::nullopt;
  prazos.push_back(prazo);
  return impressora->Responde(std::string(pedido), recebido.size()).substr(0, maximo);
}

// --- the ESC/POS printer ---

std::string ImpressoraEscPos::Responde(const std::string& pedido, std::size_t recebidos) const {
  if (modo == Modo::Muda || pedido.size() != 3 ||
      static_cast<unsigned char>(pedido[0]) != escpos::kDle ||
      static_cast<unsigned char>(pedido[1]) != escpos::kEot)
    return {};
  Modo m = modo;
  if (m == Modo::SemPapelNoMeio) m = recebidos < papelAte ? Modo::Pronta : Modo::SemPapel;
  const escpos::EstadoAparelho e{.semPapel = m == Modo::SemPapel,
                                 .papelAcabando = m == Modo::PoucoPapel,
                                 .tampaAberta = m == Modo::TampaAberta};
  const auto b = escpos::Resposta(e, static_cast<std::uint8_t>(pedido[2]));
  return b ? std::string(1, static_cast<char>(*b)) : std::string();
}

// --- printers ---

std::vector<std::string> FakeImpressoras::Printers() {
  Anota("Printers");
  return nomes;
}

std::string FakeImpressoras::DeviceName() {
  Anota("DeviceName");
  return atual < nomes.size() ? nomes[atual] : std::string{};
}

bool FakeImpressoras::Desenha() {
  return atual >= nomes.size() || brutas.count(nomes[atual]) == 0;
}

void FakeImpressoras::Printer(std::size_t indice) {
  Anota("Printer " + (indice < nomes.size() ? nomes[indice] : std::to_string(indice)));
  atual = indice;
}

double FakeImpressoras::PorTwip() const {
  switch (modo_) {
    case 6:
      return 1.0 / 56.7;
    case 7:
      return 1.0 / 567.0;
    default:
      return 1.0;
  }
}

void FakeImpressoras::Desenha(const std::string& linha) {
  Anota(linha);
  if (!temAberto) {
    temAberto = true;
    aberto = Documento{};
    aberto.impressora = atual < nomes.size() ? nomes[atual] : std::string{};
  }
  aberto.chamadas.push_back(linha);
}

void FakeImpressoras::ScaleMode(int modo) {
  Anota("ScaleMode " + std::to_string(modo));
  modo_ = modo;
}
void FakeImpressoras::FontName(const std::string& nome) {
  Anota("FontName " + nome);
}
void FakeImpressoras::FontSize(double pontos) {
  Anota("FontSize " + Num(pontos));
}
void FakeImpressoras::CurrentX(double x) {
  Anota("CurrentX " + Num(x));
  x_ = x;
}
void FakeImpressoras::CurrentY(double y) {
  Anota("CurrentY " + Num(y));
  y_ = y;
}
double FakeImpressoras::ScaleWidth() {
  Anota("ScaleWidth");
  return larguraTwips * PorTwip();
}
double FakeImpressoras::TextWidth(const std::string& texto) {
  Anota("TextWidth " + texto);
  return static_cast<double>(utf8::Comprimento(texto)) * larguraCaractereTwips * PorTwip();
}
void FakeImpressoras::Print(const std::string& texto) {
  Desenha("Print \"" + Visivel(texto) + "\"");
  aberto.linhas.push_back(texto);
  x_ = 0;
}
void FakeImpressoras::EndDoc() {
  Anota("EndDoc");
  if (!temAberto) aberto = Documento{atual < nomes.size() ? nomes[atual] : "", {}, {}};
  documentos.push_back(aberto);
  aberto = Documento{};
  temAberto = false;
}
void FakeImpressoras::KillDoc() {
  Anota("KillDoc");
  if (temAberto) ++descartados;
  aberto = Documento{};
  temAberto = false;
}
void FakeImpressoras::DrawWidth(int pontos) {
  Anota("DrawWidth " + std::to_string(pontos));
}
int FakeImpressoras::FillStyle() {
  Anota("FillStyle?");
  return fillStyle;
}
void FakeImpressoras::FillStyle(int estilo) {
  Anota("FillStyle " + std::to_string(estilo));
  fillStyle = estilo;
}
void FakeImpressoras::Line(double x1, double y1, double x2, double y2, int cor) {
  Desenha("Line " + Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " " +
          std::to_string(cor));
}

// --- parallel ---

void FakeParalela::Open(const std::string& d) {
  Anota("paralela Open " + d);
  dispositivo = d;
  aberta = true;
  ++aberturas;
}
void FakeParalela::Write(const std::string& texto) {
  Anota("paralela Write " + Visivel(texto));
  if (!aberta) throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela));
  escrito += texto;
}
void FakeParalela::Close() {
  Anota("paralela Close");
  aberta = false;
}
// Not logged: every open of a device reads its lines, and the logs keep what reaches it.
std::optional<int> FakeParalela::LinhasDeEstado() {
  return linhas;
}
std::optional<std::string> FakeParalela::Pergunta(std::string_view pedido, std::size_t maximo,
                                                  std::chrono::milliseconds) {
  Anota("paralela Pergunta " + Visivel(std::string(pedido)));
  if (!impressora) return std::nullopt;
  return impressora->Responde(std::string(pedido), escrito.size()).substr(0, maximo);
}

// --- operator and the rest ---

void FakeOperador::Mensagem(const std::string& texto) {
  Anota("Mensagem " + texto);
  textos.push_back(texto);
  if (aoMostrar) aoMostrar(texto);
}
void FakeOperador::Exclamacao(const std::string& texto) {
  Anota("Exclamacao " + texto);
  textos.push_back(texto);
  if (aoMostrar) aoMostrar(texto);
}
bool FakeOperador::Pergunta(const std::string& texto) {
  Anota("Pergunta " + texto);
  textos.push_back(texto);
  if (!podePerguntar) throw OperadorAusente(texto);
  if (aoMostrar) aoMostrar(texto);
  if (respostas.empty()) return true;
  const bool r = respostas.front();
  respostas.pop_front();
  return r;
}

void FakeEventos::DoEvents() {
  ++voltas;
  Anota("DoEvents");
  if (aoRodar) aoRodar();
}

void FakeCursor::MousePointer(Forma f) {
  Anota(f == Forma::Ocupado ? "MousePointer ocupado" : "MousePointer padrao");
  forma = f;
}

std::string FakeLocalidade::DataCurta(const DataHora& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%s%02d%s%04d", d.dia, data.c_str(), d.mes, data.c_str(),
                d.ano);
  return buf;
}

// --- bench ---

namespace {
class ProxySerial : public PortaSerial {
 public:
  explicit ProxySerial(FakeSerial& s) : s_(s) {}
  void Settings(const std::string& t) override { s_.Settings(t); }
  void CommPort(std::int16_t n) override { s_.CommPort(n); }
  void PortOpen(bool a) override { s_.PortOpen(a); }
  bool PortOpen() const override { return s_.PortOpen(); }
  void Output(const std::string& t) override { s_.Output(t); }
  int OutBufferSize() override { return s_.OutBufferSize(); }
  int OutBufferCount() override { return s_.OutBufferCount(); }
  void AguardaSaida(std::chrono::milliseconds m) override { s_.AguardaSaida(m); }
  double BytesPorSegundo() const override { return s_.BytesPorSegundo(); }
  std::optional<std::string> Pergunta(std::string_view p, std::size_t m,
                                      std::chrono::milliseconds prazo) override {
    return s_.Pergunta(p, m, prazo);
  }

 private:
  FakeSerial& s_;
};
}  // namespace

Bancada::Bancada()
    : plataforma{armazem,  impressoras,
                 paralela, operador,
                 eventos,  cursor,
                 relogio,  localidade,
                 dialogo,  [this] { return std::make_unique<ProxySerial>(serial); }} {
  for (Registro* r : std::initializer_list<Registro*>{&armazem, &impressoras, &paralela, &operador,
                                                      &eventos, &cursor, &serial}) {
    r->diario = &diario;
  }
}

}  // namespace quorvelt::fakes
