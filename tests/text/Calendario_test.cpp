#include "text/Calendario.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorvelt {
namespace {

// Day counts checked against a second calendar; each date goes there and back.
TEST(Calendario, DiasDeDataEDeVolta) {
  struct Caso {
    int ano, mes, dia;
    std::int64_t dias;
  } casos[] = {
      /* 0 */ {1970, 1, 1, 0},
      /* 1 */ {1969, 12, 31, -1},
      /* 2 */ {2000, 2, 29, 11016},  // a century that is a leap year
      /* 3 */ {2000, 3, 1, 11017},
      /* 4 */ {1900, 3, 1, -25508},  // a century that is not
      /* 5 */ {2024, 2, 29, 19782},
      /* 6 */ {2026, 12, 24, 20811},
      /* 7 */ {1, 1, 1, -719162},
      /* 8 */ {0, 3, 1, -719468},  // the first day of the count's eras
      /* 9 */ {-1, 12, 31, -719529},
      /* 10 */ {9999, 12, 31, 2932896},
  };
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    EXPECT_EQ(DiasDeData(c.ano, c.mes, c.dia), c.dias) << "caso " << i;
    EXPECT_EQ(DataDeDias(c.dias), (DataCivil{c.ano, c.mes, c.dia})) << "caso " << i;
  }
}

TEST(Calendario, DataRoladaComoNoCalendario) {
  struct Caso {
    std::int64_t ano, mes, dia;
    DataCivil data;
  } casos[] = {
      /* 0 */ {2025, 1, 5, {2025, 1, 5}},
      /* 1 */ {2025, 13, 1, {2026, 1, 1}},
      /* 2 */ {2025, 0, 0, {2024, 11, 30}},
      /* 3 */ {2025, 3, 0, {2025, 2, 28}},
      /* 4 */ {2024, 3, 0, {2024, 2, 29}},
      /* 5 */ {1900, 2, 29, {1900, 3, 1}},
      /* 6 */ {2025, 1, 32, {2025, 2, 1}},
      /* 7 */ {2025, 24, 99, {2027, 3, 9}},
      /* 8 */ {2025, -1, 1, {2024, 11, 1}},
      /* 9 */ {2025, 1, -1, {2024, 12, 30}},
      /* 10 */ {2025, 25, 1, {2027, 1, 1}},
      /* 11 */ {-32768, -32768, -32768, {-35589, 7, 13}},  // the widest 16-bit fields
  };
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    EXPECT_EQ(DataRolada(c.ano, c.mes, c.dia), c.data) << "caso " << i;
  }
}

}  // namespace
}  // namespace quorvelt
