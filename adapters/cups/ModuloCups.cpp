// The cups module's entry: the printers of the CUPS server, over libcups.

#include "adapters/cups/DestinosCups.h"
#include "adapters/modulos/Modulos.h"

namespace quorvelt {

namespace {

class Cups final : public ModuloCups {
 public:
  std::unique_ptr<Destinos> NovosDestinos() override { return cups::NovosDestinosLibcups(); }
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloCups* quorvelt_modulo_cups(int revisao) {
  static quorvelt::Cups cups;
  return revisao == quorvelt::kRevisaoModulos ? &cups : nullptr;
}
