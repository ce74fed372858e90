#include "agente/Tempo.h"

#include <cstdio>

namespace quorvelt::agente {

namespace {

// `n` digits from `t` at `i`, moving `i` past them.
std::optional<int> Digitos(std::string_view t, std::size_t& i, int n) {
  if (i + static_cast<std::size_t>(n) > t.size()) return std::nullopt;
  int v = 0;
  for (int k = 0; k < n; ++k, ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

bool Le(std::string_view t, std::size_t& i, char c) {
  if (i >= t.size() || t[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

std::optional<Instante> LeInstante(std::string_view t) {
  using namespace std::chrono;
  std::size_t i = 0;
  const auto ano = Digitos(t, i, 4);
  if (!ano || !Le(t, i, '-')) return std::nullopt;
  const auto mes = Digitos(t, i, 2);
  if (!mes || !Le(t, i, '-')) return std::nullopt;
  const auto dia = Digitos(t, i, 2);
  if (!dia || !(Le(t, i, 'T') || Le(t, i, 't') || Le(t, i, ' '))) return std::nullopt;
  const auto hora = Digitos(t, i, 2);
  if (!hora || !Le(t, i, ':')) return std::nullopt;
  const auto minuto = Digitos(t, i, 2);
  if (!minuto || !Le(t, i, ':')) return std::nullopt;
  const auto segundo = Digitos(t, i, 2);
  if (!segundo) return std::nullopt;
  milliseconds fracao{0};
  if (Le(t, i, '.') || Le(t, i, ',')) {
    int casas = 0, ms = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      if (casas < 3) ms = ms * 10 + (t[i] - '0');
      ++casas;
      ++i;
    }
    if (casas == 0) return std::nullopt;
    for (int k = casas; k < 3; ++k) ms *= 10;
    fracao = milliseconds(ms);
  }
  minutes deslocamento{0};
  if (Le(t, i, 'Z') || Le(t, i, 'z')) {
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    const int sinal = t[i] == '-' ? -1 : 1;
    ++i;
    const auto h = Digitos(t, i, 2);
    if (!h) return std::nullopt;
    Le(t, i, ':');
    const auto m = Digitos(t, i, 2);
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    deslocamento = minutes(sinal * (*h * 60 + *m));
  } else {
    return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  const year_month_day data{year(*ano), month(static_cast<unsigned>(*mes)),
                            day(static_cast<unsigned>(*dia))};
  // A leap second (":60") is read as the next second's start.
  if (!data.ok() || *hora > 23 || *minuto > 59 || *segundo > 60) return std::nullopt;
  return sys_days(data) + hours(*hora) + minutes(*minuto) + seconds(*segundo) + fracao -
         deslocamento;
}

std::string EscreveInstante(Instante t) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(t);
  const auto dias = floor<days>(ms);
  const year_month_day data{dias};
  const hh_mm_ss hms{ms - dias};
  char s[40];
  std::snprintf(s, sizeof s, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(data.year()),
                static_cast<unsigned>(data.month()), static_cast<unsigned>(data.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()),
                static_cast<int>(hms.subseconds().count()));
  return s;
}

}  // namespace quorvelt::agente
