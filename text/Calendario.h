#pragma once
// Calendar arithmetic on the proleptic Gregorian calendar, in whole days: no time zone, no
// clock, every year from far before the common era to far after it.

#include <cstdint>

namespace quorvelt {

struct DataCivil {
  int ano = 1970, mes = 1, dia = 1;
  bool operator==(const DataCivil&) const = default;
};

// Days since 1970-01-01 (negative before it). `mes` is 1 to 12; `dia` may lie outside the
// month and is counted on from its first day (0 is the day before it).
std::int64_t DiasDeData(std::int64_t ano, std::int64_t mes, std::int64_t dia);

// The date `dias` days after 1970-01-01.
DataCivil DataDeDias(std::int64_t dias);

// The date that year, month and day name when a month or day out of range rolls over as on a
// calendar: month 13 is January of the next year, month 0 December of the year before, day 0
// the last day of the month before, day 32 of January the first of February.
DataCivil DataRolada(std::int64_t ano, std::int64_t mes, std::int64_t dia);

}  // namespace quorvelt
