#pragma once
// The event-loop turn, the mouse pointer, the clock and the locale, bound to Qt where a Qt
// application runs and to plain system calls otherwise.

#include <string>
#include <utility>

#include "platform/Ambiente.h"

class QLocale;

namespace quorvelt {

class LacoEventosQt : public LacoEventos {
 public:
  void DoEvents() override;
  bool ComJanelas() const override;
};

class CursorQt : public Cursor {
 public:
  void MousePointer(Forma forma) override;

 private:
  bool ocupado_ = false;
};

class RelogioSistema : public Relogio {
 public:
  DataHora Agora() override;
};

// The locale named by the environment (LC_ALL, LC_NUMERIC/LC_TIME, LANG), read by QLocale, so
// it works without generated system locales; or the locale of the given name ("ja_JP").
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

}  // namespace quorvelt
