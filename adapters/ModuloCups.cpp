// The cups module's entry: the printers of the CUPS server, over libcups.

#include "adapters/Fabricas.h"
#include "adapters/Modulos.h"

namespace quorvelt {

namespace {

class Cups final : public ModuloCups {
 public:
  std::unique_ptr<Destinos> NovosDestinos() override { return NovosDestinosCups(); }
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloCups* quorvelt_modulo_cups(int revisao) {
  static quorvelt::Cups cups;
  return revisao == quorvelt::kRevisaoModulos ? &cups : nullptr;
}
