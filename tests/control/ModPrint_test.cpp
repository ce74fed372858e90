#include "control/ModPrint.h"

#include <gtest/gtest.h>

#include "settings/Compartilhadas.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

TEST(ModPrint, Ativo) {
  fakes::Bancada b;
  ModPrint m(b.plataforma);
  EXPECT_TRUE(m.mActive());
}

}  // namespace
}  // namespace quorvelt
