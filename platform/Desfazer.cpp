#include "platform/Desfazer.h"

#include <atomic>
#include <cstring>

namespace quorvelt::desfazer {

namespace {

// A slot is free, being filled, kept, or running; only lock-free atomics change it, so the
// signal handler never waits on anything.
enum Estado : int { kLivre, kEnchendo, kGuardada, kRodando };

struct Vaga {
  std::atomic<int> estado{kLivre};
  Acao acao = nullptr;
  int numero = 0;
  unsigned char dados[kTamanhoDados] = {};
};

Vaga gVagas[kVagas];

static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int Registra(Acao acao, int numero, const void* dados, std::size_t n) {
  if (!acao || n > kTamanhoDados) return -1;
  for (int i = 0; i < kVagas; ++i) {
    int livre = kLivre;
    if (!gVagas[i].estado.compare_exchange_strong(livre, kEnchendo)) continue;
    gVagas[i].acao = acao;
    gVagas[i].numero = numero;
    std::memset(gVagas[i].dados, 0, kTamanhoDados);
    if (n > 0) std::memcpy(gVagas[i].dados, dados, n);
    gVagas[i].estado.store(kGuardada);
    return i;
  }
  return -1;
}

void Solta(int vaga) {
  if (vaga < 0 || vaga >= kVagas) return;
  int guardada = kGuardada;
  gVagas[vaga].estado.compare_exchange_strong(guardada, kLivre);
}

void Agora() {
  for (Vaga& v : gVagas) {
    int guardada = kGuardada;
    if (!v.estado.compare_exchange_strong(guardada, kRodando)) continue;
    v.acao(v.numero, v.dados);
    v.estado.store(kLivre);
  }
}

}  // namespace quorvelt::desfazer
