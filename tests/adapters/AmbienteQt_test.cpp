// The locale's separators as QLocale gives them, with no generated system locales needed.

#include "adapters/biblioteca/AmbienteQt.h"

#include <gtest/gtest.h>

#include "jobs/LinhasCaixinha.h"

namespace quorvelt {
namespace {

// The time separator is what stands between the hour and the minute of the locale's clock,
// whatever letters or quoted words its formats hold elsewhere.
TEST(LocalidadeQt, SeparadorDaHoraEntreHoraEMinuto) {
  struct Caso {
    const char* nome;
    const char* separador;
    const char* hora;  // 09:08:07 on the slip
  } casos[] = {
      {"pt_BR", ":", "09:08:07"},  //
      {"en_US", ":", "09:08:07"},  // a 12-hour clock: the slip keeps its 24 hours
      {"de_DE", ":", "09:08:07"},  //
      {"fi_FI", ".", "09.08.07"},  //
      {"fr_CA", "h", "09h08h07"},  // "HH 'h' mm": the quoted letter, without its blanks
      {"ja_JP", ":", "09:08:07"},  // its long format spells 時, 分 and 秒 out
      {"C", ":", "09:08:07"},      //
  };
  const DataHora agora{2026, 12, 24, 9, 8, 7};
  for (const auto& c : casos) {
    LocalidadeQt l(c.nome);
    EXPECT_EQ(l.SeparadorHora(), c.separador) << c.nome;
    EXPECT_EQ(HoraCaixinha(agora, l.SeparadorHora()), c.hora) << c.nome;
  }
}

}  // namespace
}  // namespace quorvelt
