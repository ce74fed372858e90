#pragma once
// What the process must undo should it be killed while holding it: a serial line to put back
// as it was, a hidden temporary file to remove. Each is an action kept in a fixed slot, so a
// signal handler can run them all with nothing but async-signal-safe calls (the actions must be
// such calls too: tcsetattr, unlink).

#include <cstddef>

namespace quorvelt::desfazer {

// The action and what it needs: a number (a descriptor) and bytes copied at registration (the
// saved line settings, a path ended by '\0').
using Acao = void (*)(int numero, const unsigned char* dados);

inline constexpr std::size_t kTamanhoDados = 4096;
inline constexpr int kVagas = 32;

// Keeps `acao(numero, dados)` until Solta or Agora; `n` bytes of `dados` are copied (at most
// kTamanhoDados). Returns the slot, or -1 when every slot is taken or the data is too large
// (then nothing is undone for it: the caller goes on as before).
int Registra(Acao acao, int numero, const void* dados, std::size_t n);
// The thing was undone the ordinary way: its action will not run. -1 is ignored.
void Solta(int vaga);
// Runs every action still kept, once, and frees its slot. Async-signal-safe.
void Agora();
// From now on SIGTERM, SIGINT and SIGHUP run Agora, then end the process with the signal's own
// status; a signal the caller chose to ignore stays ignored (defined by the adapters).
void AoSerMorto();

}  // namespace quorvelt::desfazer
