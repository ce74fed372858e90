// The program killed by the salon's script or a Ctrl+C in the middle of a batch: before it
// goes, every serial line it holds gets back its settings and every hidden temporary it is
// writing in a printer folder is removed; then it ends by the same signal, so whoever waits on
// it sees that it was killed.

#include <signal.h>

#include <initializer_list>

#include "platform/Desfazer.h"

namespace quorvelt::desfazer {

namespace {

void Morto(int sinal) {
  Agora();
  // SA_RESETHAND put the default back: the signal, raised again, ends the program.
  ::raise(sinal);
}

}  // namespace

void AoSerMorto() {
  struct sigaction acao {};
  acao.sa_handler = Morto;
  acao.sa_flags = SA_RESETHAND;
  sigfillset(&acao.sa_mask);
  for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction antes {};
    // A signal the caller chose to ignore (nohup, a background job's SIGINT) stays ignored.
    if (::sigaction(sinal, nullptr, &antes) == 0 && antes.sa_handler == SIG_IGN) continue;
    ::sigaction(sinal, &acao, nullptr);
  }
}

}  // namespace quorvelt::desfazer
