#pragma once
// The device's own word: one reading of a printer's state, whoever gave it (the print server or
// the device itself), and the decisions taken on it before and after a document. Plain values:
// each spooler and transport adapter reads its answers into these, and the core decides.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/EscPos.h"

namespace quorvelt {

enum class Condicao {
  SemPapel,
  PoucoPapel,  // paper near its end: told, the document goes
  TampaAberta,
  Desligada,  // offline, or no answer at all
  Parada,     // paused or stopped by the print server
  NaoAceita,  // the queue takes no new documents
  Aviso,      // something the spooler or device reports that does not stop printing
  OutroErro,  // an error in the device's or the spooler's own words (see Leitura::texto)
};

enum class Fonte { Servidor, Aparelho };

struct Leitura {
  Fonte fonte = Fonte::Aparelho;
  std::chrono::system_clock::time_point quando{};
  std::vector<Condicao> condicoes;  // empty: ready
  // The device's or the server's own words, when it gave any (a state message, the reasons
  // it did not recognise, the bytes that made no sense).
  std::string texto;
  // False when the device gave no answer at all: nothing it said is quoted.
  bool respondeu = true;

  bool Pronta() const { return condicoes.empty(); }
  bool Tem(Condicao c) const;
};

// What to do with a reading taken before a document.
enum class Acao { Segue, Avisa, Recusa };
// Refused on any condition that keeps the document from coming out; told on paper near its
// end and on other notices; otherwise it goes.
Acao DecideAntes(const Leitura& l);

// A print server's administration command on a queue, as the technician types it: only root (or
// the server's administrators) may run them, and they are not on a user's PATH.
std::string ComandoCups(const std::string& comando, const std::string& fila);

// The reading in the operator's words, with the fix: "a fila ImpCheque está parada no servidor
// de impressão; libere-a com \"cupsenable ImpCheque\"". `onde` names the queue or the port
// ("ImpCheque", "COM1").
std::string Descreve(const Leitura& l, const std::string& onde);
// Only the fixes of the reading, "coloque papel; feche a tampa"; "" when there is none.
std::string Conserto(const Leitura& l, const std::string& onde);

// --- the print server's queues ---

// A queue's attributes as the server gives them.
struct AtributosFila {
  int estado = 3;                    // printer-state: 3 idle, 4 printing, 5 stopped
  std::vector<std::string> motivos;  // printer-state-reasons, as keywords
  bool aceita = true;                // printer-is-accepting-jobs
  std::string mensagem;              // printer-state-message
};

Leitura LeFila(const AtributosFila& a, std::chrono::system_clock::time_point quando = {});

// A job's attributes as the server gives them, right after it took the document and while
// it is followed.
struct AtributosTrabalho {
  int estado = 3;  // job-state: 3 pending, 4 held, 5 processing, 6 stopped, 7 canceled,
                   // 8 aborted, 9 completed
  std::vector<std::string> motivos;  // job-state-reasons
  std::string mensagem;              // job-printer-state-message
};

enum class Seguimento {
  Saiu,     // completed
  NaFila,   // waiting or printing: may still come out
  Cancela,  // held or its printer stopped: cancel it, so no late copy comes out, and fail
  Perdido,  // cancelled or aborted on the server: fail
};

struct DecisaoTrabalho {
  Seguimento seguimento = Seguimento::NaFila;
  std::string motivo;  // why, in the operator's words, for Cancela and Perdido
};

inline constexpr int kTrabalhoPendente = 3;

// `daFila`, when given, is the queue's own reading taken while the job waits in it: a job
// waiting on a stopped queue (the server puts back the one it was printing when the queue
// stops) is cancelled like one whose printer stopped.
DecisaoTrabalho DecideTrabalho(const AtributosTrabalho& t, const std::string& fila,
                               const Leitura* daFila = nullptr);

// "o documento está na fila ImpCheque atrás de 2 documentos", for a job still waiting when
// the time to follow it is up.
std::string NaFilaAtras(const std::string& fila, int aFrente);

// --- ESC/POS printers (real-time status, DLE EOT n) ---

// The three questions, asked one by one: printer (1), offline cause (2), roll paper sensor (4).
inline constexpr std::uint8_t kPerguntasEscPos[] = {escpos::kEstadoImpressora,
                                                    escpos::kEstadoOffline, escpos::kEstadoPapel};

// The answer byte to each question; empty where none came.
struct RespostasEscPos {
  std::optional<std::uint8_t> impressora, offline, papel;
};

Leitura LeEscPos(const RespostasEscPos& r, std::chrono::system_clock::time_point quando = {});

// --- parallel-port status lines (LPGETSTATUS) ---

// The status byte of the port's lines as the parallel driver gives it.
inline constexpr int kLinhaErro = 0x08;         // low: the printer signals an error
inline constexpr int kLinhaSelecionada = 0x10;  // high: the printer is on line
inline constexpr int kLinhaSemPapel = 0x20;     // high: paper out

Leitura LeLinhasParalela(int linhas, std::chrono::system_clock::time_point quando = {});

}  // namespace quorvelt
