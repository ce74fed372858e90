#pragma once
// Asking an ESC/POS printer its state around a document, on any port that can put a question
// to its device (PortaSerial::Pergunta, PortaParalela::Pergunta), and what the answers decide.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devices/Estado.h"
#include "settings/Chaves.h"

namespace quorvelt {

class Armazem;
class PortaParalela;
class PortaSerial;

// How each port's printer is asked: store section "Estado", keys COM1..COM4 and LPT1. "escpos"
// asks the printer's real-time status; anything else, and an absent key, asks nothing (a printer
// that does not speak the language would print the question's bytes).
inline constexpr const char* kSecaoEstado = chave::kEstado;
inline constexpr const char* kChaveEsperaCups = chave::kEsperaCups;
bool FalaEscPos(Armazem& armazem, const std::string& porta);
// Seconds a document on the print server is followed until it comes out (0: not followed);
// a text that is no whole number counts as 0, and the wait is capped at an hour.
int EsperaCups(Armazem& armazem);

// The question put to the device: the bytes, the most bytes read back, the bound.
using Pergunta = std::function<std::optional<std::string>(
    std::string_view pedido, std::size_t maximo, std::chrono::milliseconds prazo)>;
Pergunta PerguntaDe(PortaSerial& porta);
Pergunta PerguntaDe(PortaParalela& porta);

// The bound of each question when the printer is idle: an ESC/POS printer answers a real-time
// status query within a few milliseconds, even with its buffer full.
inline constexpr std::chrono::milliseconds kPrazoPergunta{500};

// DLE EOT 1, 2 and 4, one after the other, each with `prazo`; an unanswered one ends the
// round (the printer is not there). Empty when the port cannot ask.
std::optional<Leitura> PerguntaEscPos(const Pergunta& pergunta, std::chrono::milliseconds prazo);

// Before the document: a printer that cannot print (paper out, cover open, no answer, a port
// that cannot ask) is a Falha(erro::kNaoPronta) naming `onde` and the fix; a notice (paper near
// its end) is given back for the caller to note once the document went; empty when ready.
std::optional<std::string> ConfereAntes(const Pergunta& pergunta, const std::string& onde,
                                        std::chrono::milliseconds prazo = kPrazoPergunta);
// After the last byte: paper out or a cover opened during the document, or no answer, is a
// Falha(erro::kIncompleto) so the host prints again; a notice is given back.
std::optional<std::string> ConfereDepois(const Pergunta& pergunta, const std::string& onde,
                                         std::chrono::milliseconds prazo = kPrazoPergunta);

}  // namespace quorvelt
