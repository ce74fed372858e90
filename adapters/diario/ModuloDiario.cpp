// The diario module's entry: the journal of documents in SQLite.

#include "adapters/diario/DiarioSqlite.h"
#include "adapters/modulos/Modulos.h"

namespace quorvelt {

namespace {

class Diarios final : public ModuloDiario {
 public:
  std::unique_ptr<diario::Acesso> NovoAcesso(Armazem& armazem) override {
    return std::make_unique<AcessoSqlite>(armazem);
  }
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloDiario* quorvelt_modulo_diario(int revisao) {
  static quorvelt::Diarios diarios;
  return revisao == quorvelt::kRevisaoModulos ? &diarios : nullptr;
}
