#pragma once
// The shared print settings, once per thread that creates controls. Only the control, the store
// and the dialog touch them: each call of the control hands its job a copy (settings/Retrato.h),
// so a change saved in the dialog applies from the next call.

#include <array>
#include <cstdint>
#include <string>

#include "settings/Chaves.h"

namespace quorvelt {

// Defined once, in the core (Compartilhadas.cpp): a module that uses them binds to the
// library's, so each thread has one set in the process.
extern thread_local std::string gFlaCaixinha;              // "S", "N", or "" when never asked
extern thread_local constinit std::int16_t gParImpCheque;  // 0 serial, 1 "ImpChq", other: nothing
extern thread_local constinit std::int16_t gParImpCaixa;  // 0 serial, 1 "ImpCheque", other: nothing
extern thread_local constinit std::int16_t gParImpLisCheque;
extern thread_local std::string gComm;                 // "9600,n,8,1"
extern thread_local constinit std::int16_t gSerial;    // 1..4; -1 none; 0 never set
extern thread_local constinit std::int16_t gImprCart;  // 0..3
extern thread_local std::array<std::string, 12> gMeses;

// Fills gMeses with the twelve month texts, 15 characters each.
void PreencheMeses();

class Armazem;

// Loads the shared settings from the store and writes four defaults back, as start-up does
// (everything but the tip-slip question). Never fails on a bad stored text: a type code that is
// no whole number falls back to its key's default. A write-back the store refuses is skipped,
// and its reason given back ("" when the store took it or held it already).
std::string CarregaConfiguracao(Armazem& armazem);

struct Retrato;
// The settings start-up would load, read from the store alone: nothing is written, no global
// changes and nothing is asked (what the status and the checklist look at).
Retrato RetratoDoArmazem(Armazem& armazem);

// Writes the seven keys of a dialog save, in order, from the shared settings.
void GravaConfiguracao(Armazem& armazem);

}  // namespace quorvelt
