#include "text/Calendario.h"

namespace quorvelt {

namespace {

// Division rounded down, so that eras and years before the epoch count the same way as after.
std::int64_t DivChao(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

// Counted in 400-year eras of 146097 days, each year starting on 1 March so that the leap day
// falls at its end.
std::int64_t DiasDeData(std::int64_t a, std::int64_t m, std::int64_t d) {
  a -= m <= 2 ? 1 : 0;
  const std::int64_t era = DivChao(a, 400);
  const std::int64_t aDaEra = a - era * 400;
  const std::int64_t diaDoAno = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t diaDaEra = aDaEra * 365 + aDaEra / 4 - aDaEra / 100 + diaDoAno;
  return era * 146097 + diaDaEra - 719468;
}

DataCivil DataDeDias(std::int64_t z) {
  z += 719468;
  const std::int64_t era = DivChao(z, 146097);
  const std::int64_t diaDaEra = z - era * 146097;
  const std::int64_t aDaEra =
      (diaDaEra - diaDaEra / 1460 + diaDaEra / 36524 - diaDaEra / 146096) / 365;
  const std::int64_t diaDoAno = diaDaEra - (365 * aDaEra + aDaEra / 4 - aDaEra / 100);
  const std::int64_t mp = (5 * diaDoAno + 2) / 153;
  DataCivil r;
  r.dia = static_cast<int>(diaDoAno - (153 * mp + 2) / 5 + 1);
  r.mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  r.ano = static_cast<int>(aDaEra + era * 400 + (r.mes <= 2 ? 1 : 0));
  return r;
}

DataCivil DataRolada(std::int64_t ano, std::int64_t mes, std::int64_t dia) {
  ano += DivChao(mes - 1, 12);
  mes = mes - 1 - DivChao(mes - 1, 12) * 12 + 1;
  return DataDeDias(DiasDeData(ano, mes, 1) + dia - 1);
}

}  // namespace quorvelt
