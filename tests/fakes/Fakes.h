#pragma once
// Recording fakes for every port. Each logs its calls as readable lines, into its own list and
// into the bench's shared journal (so a test can see the order across devices), and can be
// told to fail at a chosen call.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/Plataforma.h"

namespace quorvelt::fakes {

// Formats a decimal for the logs: 1814, 11.34, 2206.34.
std::string Num(double v);
// Makes control bytes visible in logs: "\x1b" as <1B>, CR as <0D>, LF as <0A>.
std::string Visivel(const std::string& s);

class Registro {
 public:
  std::vector<std::string> chamadas;
  std::vector<std::string>* diario = nullptr;
  // When set, the call whose log line starts with this text throws, at its n-th occurrence.
  std::string falharEm;
  int falharNaVez = 1;
  int numeroFalha = 482;

 protected:
  void Anota(const std::string& linha);

 private:
  int vistas_ = 0;
};

class FakeArmazem : public Armazem, public Registro {
 public:
  std::map<std::pair<std::string, std::string>, std::string> valores;
  std::string Le(const std::string& secao, const std::string& chave,
                 const std::string& padrao) override;
  void Grava(const std::string& secao, const std::string& chave, const std::string& valor) override;
  // Logs each value as Grava does; a failure at any of them stores none.
  void GravaLote(const std::vector<Entrada>& lote) override;
  std::optional<std::string> Valor(const std::string& secao, const std::string& chave) const;
};

// An ESC/POS printer answering the real-time status questions (DLE EOT 1, 2, 4) with the bytes
// its command reference gives for each state. `SemPapelNoMeio` is ready until `papelAte`
// document bytes have reached it, and out of paper from then on; `Muda` never answers.
class ImpressoraEscPos {
 public:
  enum class Modo { Pronta, PoucoPapel, SemPapel, TampaAberta, SemPapelNoMeio, Muda };
  Modo modo = Modo::Pronta;
  std::size_t papelAte = 0;
  // The answer to `pedido` once `recebidos` document bytes came; empty: silence.
  std::string Responde(const std::string& pedido, std::size_t recebidos) const;
};

class FakeSerial : public PortaSerial, public Registro {
 public:
  // Ports that exist (CommPort numbers accepted at open).
  std::set<int> existentes{1, 2, 3, 4};
  int tamanhoBuffer = 512;
  // Bytes that leave the buffer at each OutBufferCount poll (large: all at once).
  int drenoPorConsulta = 1 << 30;
  double bytesPorSegundo = 960.0;

  std::string settings;
  int commPort = 0;
  bool aberta = false;
  std::vector<std::string> saidas;  // one entry per Output
  std::string recebido;             // all Output texts, in order
  int pendente = 0;
  int aguardas = 0;                                  // AguardaSaida calls
  std::vector<std::chrono::milliseconds> descansos;  // the span of each AguardaSaida

  void Settings(const std::string& texto) override;
  void CommPort(std::int16_t numero) override;
  void PortOpen(bool abrir) override;
  bool PortOpen() const override { return aberta; }
  void Output(const std::string& texto) override;
  int OutBufferSize() override;
  int OutBufferCount() override;
  void AguardaSaida(std::chrono::milliseconds ate) override;
  double BytesPorSegundo() const override { return bytesPorSegundo; }

  // The printer that answers status questions; none: a port that cannot read its device.
  std::optional<ImpressoraEscPos> impressora;
  std::vector<std::chrono::milliseconds> prazos;  // the bound of each question
  // Logged as "serial Pergunta <10><04><01>"; the answer is cut to `maximo`.
  std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                      std::chrono::milliseconds prazo) override;
  void DescartaSaida() override;
};

class FakeImpressoras : public ServicoImpressao, public Registro {
 public:
  std::vector<std::string> nomes{"Padrao"};
  std::size_t atual = 0;
  // Printable width in twips (A4 less nothing: the page has no margins).
  double larguraTwips = 11906.0;
  // Width of one character of TextWidth, in twips.
  double larguraCaractereTwips = 100.0;

  struct Documento {
    std::string impressora;
    std::vector<std::string> chamadas;  // every drawing call of the document
    std::vector<std::string> linhas;    // printed texts only
  };
  std::vector<Documento> documentos;  // ended documents
  Documento aberto;                   // the document being printed
  bool temAberto = false;
  int descartados = 0;
  int fillStyle = 1;
  // Raw printers by name: they take text lines and cannot draw. Asking is not logged.
  std::set<std::string> brutas;
  // What the print server says of a printer, by name; none says anything of the others.
  // Asking is not logged.
  std::map<std::string, Leitura> estados;
  std::optional<Leitura> EstadoDe(const std::string& nome) override {
    const auto i = estados.find(nome);
    if (i == estados.end()) return std::nullopt;
    return i->second;
  }

  std::vector<std::string> Printers() override;
  std::string DeviceName() override;
  void Printer(std::size_t indice) override;
  void ScaleMode(int modo) override;
  void FontName(const std::string& nome) override;
  void FontSize(double pontos) override;
  void CurrentX(double x) override;
  void CurrentY(double y) override;
  double CurrentX() override { return x_; }
  double CurrentY() override { return y_; }
  double ScaleWidth() override;
  double TextWidth(const std::string& texto) override;
  void Print(const std::string& texto) override;
  void EndDoc() override;
  void KillDoc() override;
  void DrawWidth(int pontos) override;
  int FillStyle() override;
  void FillStyle(int estilo) override;
  void Line(double x1, double y1, double x2, double y2, int cor) override;
  bool Desenha() override;

 private:
  void Desenha(const std::string& linha);
  double PorTwip() const;
  int modo_ = 1;
  double x_ = 0, y_ = 0;
};

class FakeParalela : public PortaParalela, public Registro {
 public:
  std::string dispositivo;
  std::string escrito;  // UTF-8, everything written
  bool aberta = false;
  int aberturas = 0;
  void Open(const std::string& dispositivo) override;
  void Write(const std::string& texto) override;
  void Close() override;
  bool IsOpen() const override { return aberta; }

  // The port's status lines; none: a file, a FIFO or a network printer.
  std::optional<int> linhas;
  std::optional<ImpressoraEscPos> impressora;
  std::optional<int> LinhasDeEstado() override;
  std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                      std::chrono::milliseconds prazo) override;
};

class FakeOperador : public Operador, public Registro {
 public:
  std::deque<bool> respostas;  // answers to Pergunta, Yes when empty
  bool podePerguntar = true;
  std::function<void(const std::string&)> aoMostrar;  // runs while a box is "open"
  std::vector<std::string> textos;                    // the texts shown, in order
  void Mensagem(const std::string& texto) override;
  void Exclamacao(const std::string& texto) override;
  bool Pergunta(const std::string& texto) override;
  bool PodePerguntar() const override { return podePerguntar; }
};

class FakeEventos : public LacoEventos, public Registro {
 public:
  int voltas = 0;
  std::function<void()> aoRodar;
  void DoEvents() override;
};

class FakeCursor : public Cursor, public Registro {
 public:
  Forma forma = Forma::Padrao;
  void MousePointer(Forma f) override;
};

class FakeRelogio : public Relogio {
 public:
  DataHora agora{2026, 12, 24, 9, 5, 7};
  DataHora Agora() override { return agora; }
};

class FakeLocalidade : public Localidade {
 public:
  std::string milhar = ".", decimal = ",", hora = ":", data = "/";
  std::string SeparadorMilhar() override { return milhar; }
  std::string SeparadorDecimal() override { return decimal; }
  std::string SeparadorHora() override { return hora; }
  std::string SeparadorData() override { return data; }
  // dd/mm/yyyy with the date separator.
  std::string DataCurta(const DataHora& d) override;
};

class FakeDialogo : public DialogoParametros {
 public:
  int aberturas = 0;
  void Abre() override { ++aberturas; }
};

// Every fake, wired into one platform. All serial ports made by NovaSerial talk to `serial`.
struct Bancada {
  std::vector<std::string> diario;
  FakeArmazem armazem;
  FakeImpressoras impressoras;
  FakeParalela paralela;
  FakeOperador operador;
  FakeEventos eventos;
  FakeCursor cursor;
  FakeRelogio relogio;
  FakeLocalidade localidade;
  FakeDialogo dialogo;
  FakeSerial serial;
  Plataforma plataforma;

  Bancada();
  Bancada(const Bancada&) = delete;
  Bancada& operator=(const Bancada&) = delete;
};

}  // namespace quorvelt::fakes
