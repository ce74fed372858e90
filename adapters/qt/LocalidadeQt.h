#pragma once
// The locale as QLocale gives it: the environment's (LC_ALL, LC_NUMERIC/LC_TIME, LANG), which
// needs no generated system locales, or the one of the given name ("ja_JP").

#include <QString>
#include <string>
#include <utility>

#include "platform/Ambiente.h"

class QLocale;

namespace quorvelt {

class LocalidadeQt : public Localidade {
 public:
  LocalidadeQt() = default;
  explicit LocalidadeQt(std::string nome) : nome_(std::move(nome)) {}

  std::string SeparadorMilhar() override;
  std::string SeparadorDecimal() override;
  std::string SeparadorHora() override;
  std::string SeparadorData() override;
  std::string DataCurta(const DataHora& d) override;

 private:
  QLocale Local() const;
  std::string nome_;  // "" is the environment's locale
};

namespace qtlocal {
// The text between the hour and the minute fields of a time format.
std::string SeparadorDaHora(const QString& formato);
// The separator of a short date format ("/" where it spells the month out).
std::string SeparadorDaData(const QString& formato);
}  // namespace qtlocal

}  // namespace quorvelt
