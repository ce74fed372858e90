#pragma once
// The small services of the world around a job: the event-loop turn, the mouse pointer, the
// clock and the locale's separators.

#include <string>

namespace quorvelt {

class LacoEventos {
 public:
  virtual ~LacoEventos() = default;
  // One turn of the thread's pending window events.
  virtual void DoEvents() = 0;
  // Whether a turn may have windows to keep lively; with none, a waiting sender may sleep as
  // long as its line needs.
  virtual bool ComJanelas() const { return true; }
};

class Cursor {
 public:
  enum class Forma { Padrao, Ocupado };
  virtual ~Cursor() = default;
  virtual void MousePointer(Forma forma) = 0;
};

struct DataHora {
  int ano = 2000, mes = 1, dia = 1;
  int hora = 0, minuto = 0, segundo = 0;
};

class Relogio {
 public:
  virtual ~Relogio() = default;
  virtual DataHora Agora() = 0;
};

class Localidade {
 public:
  virtual ~Localidade() = default;
  virtual std::string SeparadorMilhar() = 0;  // "#,##0.00" grouping character
  virtual std::string SeparadorDecimal() = 0;
  virtual std::string SeparadorHora() = 0;  // between hours, minutes and seconds
  virtual std::string SeparadorData() = 0;  // between day, month and year
  // The default text form of a date (the locale's short date).
  virtual std::string DataCurta(const DataHora& d) = 0;
};

}  // namespace quorvelt
