#include "adapters/Fabricas.h"
#include "platform/Falha.h"

// Placeholder until the dialog lands.
namespace quorvelt {
namespace {
class SemDialogo : public DialogoParametros {
 public:
  void Abre() override { throw Falha(0, "Configuração indisponível"); }
};
}  // namespace
std::unique_ptr<DialogoParametros> NovoDialogo(Plataforma&) {
  return std::make_unique<SemDialogo>();
}
}  // namespace quorvelt
