#include "adapters/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

// Placeholder until the parallel-port adapter lands: "LPT1:" cannot be opened.
namespace quorvelt {
namespace {
class SemParalela : public PortaParalela {
 public:
  void Open(const std::string&) override {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela));
  }
  void Write(const std::string&) override {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela));
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
};
}  // namespace
std::unique_ptr<PortaParalela> NovaPortaParalela(Armazem&) {
  return std::make_unique<SemParalela>();
}
}  // namespace quorvelt
