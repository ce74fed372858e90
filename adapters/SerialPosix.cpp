#include "adapters/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

// Placeholder until the termios adapter lands: every port is missing.
namespace quorvelt {
namespace {
class SemSerial : public PortaSerial {
 public:
  void Settings(const std::string&) override {}
  void CommPort(std::int16_t) override {}
  void PortOpen(bool abrir) override {
    if (abrir) throw Falha(erro::kPortaInexistente, erro::Mensagem(erro::kPortaInexistente));
  }
  bool PortOpen() const override { return false; }
  void Output(const std::string&) override {
    throw Falha(erro::kPortaFechada, erro::Mensagem(erro::kPortaFechada));
  }
  int OutBufferSize() override { return 512; }
  int OutBufferCount() override { return 0; }
};
}  // namespace
std::unique_ptr<PortaSerial> NovaPortaSerial(Armazem&) {
  return std::make_unique<SemSerial>();
}
}  // namespace quorvelt
