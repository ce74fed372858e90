#include "adapters/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

// Placeholder until the printer adapters land: no printer is installed.
namespace quorvelt {
namespace {
[[noreturn]] void Sem() {
  throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora));
}
class SemImpressoras : public ServicoImpressao {
 public:
  std::vector<std::string> Printers() override { return {}; }
  std::string DeviceName() override { return {}; }
  void Printer(std::size_t) override { Sem(); }
  void ScaleMode(int) override { Sem(); }
  void FontName(const std::string&) override { Sem(); }
  void FontSize(double) override { Sem(); }
  void CurrentX(double) override { Sem(); }
  void CurrentY(double) override { Sem(); }
  double CurrentX() override { Sem(); }
  double CurrentY() override { Sem(); }
  double ScaleWidth() override { Sem(); }
  double TextWidth(const std::string&) override { Sem(); }
  void Print(const std::string&) override { Sem(); }
  void EndDoc() override { Sem(); }
  void KillDoc() override {}
  void DrawWidth(int) override { Sem(); }
  int FillStyle() override { Sem(); }
  void FillStyle(int) override { Sem(); }
  void Line(double, double, double, double, int) override { Sem(); }
};
}  // namespace
std::unique_ptr<ServicoImpressao> NovoServicoImpressao(Armazem&) {
  return std::make_unique<SemImpressoras>();
}
}  // namespace quorvelt
