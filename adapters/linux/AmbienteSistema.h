#pragma once
// The event-loop turn, the mouse pointer, the clock and the locale: bound to the host's Qt
// application where one runs (through the qt and gui modules) and to plain system calls and
// the built-in locale table otherwise, so a process without Qt maps none.

#include <memory>
#include <string>
#include <utility>

#include "platform/Ambiente.h"
#include "text/Localidades.h"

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

// The locale named by the environment (LC_ALL, LC_NUMERIC/LC_TIME, LANG) or by the given name
// ("ja_JP"), answered as QLocale answers it: from the table built from Qt's locale data, or by
// Qt itself (the qt module) for a name the table does not hold. The environment is read once.
class LocalidadeSistema : public Localidade {
 public:
  LocalidadeSistema() = default;
  explicit LocalidadeSistema(std::string nome) : nome_(std::move(nome)) {}

  std::string SeparadorMilhar() override;
  std::string SeparadorDecimal() override;
  std::string SeparadorHora() override;
  std::string SeparadorData() override;
  std::string DataCurta(const DataHora& d) override;

 private:
  void Resolve();
  Localidade& DoQt();

  std::string nome_;  // "" is the environment's locale
  bool resolvida_ = false;
  const localidades::Linha* numerica_ = nullptr;  // null: only Qt knows it
  const localidades::Linha* hora_ = nullptr;
  std::unique_ptr<Localidade> qt_;
  // The last date written: a batch of slips stamps the same day on each.
  int ano_ = 0, mes_ = 0, dia_ = 0;
  std::string dataCurta_;
};

}  // namespace quorvelt
