#pragma once
// The table of error numbers and their standard Portuguese messages. The port test shows these
// texts by number; every Falha the component raises takes its number from here.

#include <string>
#include <string_view>

namespace quorvelt::erro {

// Comm-control numbering.
inline constexpr int kValorInvalido = 380;      // invalid property value
inline constexpr int kPortaInvalida = 8002;     // invalid port number
inline constexpr int kPortaJaAberta = 8005;     // port already open
inline constexpr int kPortaFechada = 8018;      // operation valid only while the port is open
inline constexpr int kPortaInexistente = 8012;  // the device is not open / not there
inline constexpr int kEstadoInvalido = 8015;    // the line settings could not be applied
inline constexpr int kFalhaEscrita = 8020;      // error writing the device
inline constexpr int kTempoEsgotado = 8021;     // the line stopped taking data

// Printer service.
inline constexpr int kSemImpressora = 482;         // printer error
inline constexpr int kImpressoraNaoDesenha = 483;  // the printer cannot draw this

// Parallel port.
inline constexpr int kParalela = 8030;

// Settings store.
inline constexpr int kArmazem = 8040;

// Component's own: conversions and amounts.
inline constexpr int kIncompativel = 13;  // type mismatch: a text that is no number
inline constexpr int kEstouro = 6;        // overflow
inline constexpr int kInterno = 51;       // an unexpected failure inside the component

inline constexpr int kValorNegativo = 30001;    // amount below zero
inline constexpr int kValorGrande = 30002;      // amount of 100 000 000 000.00 or more
inline constexpr int kDataInvalida = 30003;     // good-for date that is not a date
inline constexpr int kBarrasLimite = 30004;     // barcode beyond the 16-bit page limits
inline constexpr int kSemTela = 30005;          // no display for the settings dialog
inline constexpr int kSemAparelho = 30006;      // the chosen device code selects no device
inline constexpr int kForaDaLargura = 30007;    // a tip slip's header or date wider than the paper
inline constexpr int kControleNulo = 30008;     // a NULL control through the C interface
inline constexpr int kSemOperador = 30009;      // a question that nobody can answer
inline constexpr int kOutraThread = 30010;      // a control called from a thread not its own
inline constexpr int kNaoPronta = 30011;        // the printer or its queue says it cannot print
inline constexpr int kAvisoImpressora = 30012;  // printed, with a notice from the printer
inline constexpr int kIncompleto = 30013;       // the printer stopped during the document
inline constexpr int kNaoSaiu = 30014;          // the server took the document and then held it
inline constexpr int kValorIlegivel = 30021;    // an amount text that is not wholly a number
inline constexpr int kCodigoNaoNumerico = 30022;  // a card's barcode code with a non-digit
inline constexpr int kLoteVazio = 30031;          // a tip-slip batch ended with no slip in it
inline constexpr int kReentrada = 30015;  // a call from inside a box or event of a call in progress
inline constexpr int kSemDiario = 30016;  // a keyed document and no journal to keep its key
inline constexpr int kJaImpresso = 30017;     // a keyed document printed before: nothing again
inline constexpr int kChaveInvalida = 30018;  // a document key the journal cannot keep

// The standard message for a number; an unknown number gets a generic text with the number.
std::string Mensagem(int numero);
// A file or folder operation the system refused, by its errno value, in the operator's words
// (defined by the adapters library with the system's other errors, adapters/system/Motivos.h).
std::string DoArquivo(int numeroDoSistema);

// Why the last call of this thread's controls printed nothing: the failure behind a False, or
// what made a True print nothing. Each call of a control starts with none (number 0); a job
// notes one where it gives up or finds nothing to print on.
struct Motivo {
  int numero = 0;
  std::string texto;
};
// Notes a reason, on one line (line feeds and tabs become blanks). It may still hold a host's
// bytes: whoever shows it (the control's last reason, the port test) removes control
// characters and invalid bytes there.
void Anota(int numero, std::string_view texto);
// Notes the exception being handled (call it inside a catch): a Falha by its number and
// description, anything else as an internal failure.
void AnotaExcecao();
// Notes that the device code `valor` of the store key `chave` selects no device, so a call
// printed nothing.
void AnotaSemAparelho(std::string_view chave, int valor);
void Limpa();
const Motivo& Ultimo();

}  // namespace quorvelt::erro
