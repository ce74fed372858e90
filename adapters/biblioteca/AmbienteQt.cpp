#include "adapters/biblioteca/AmbienteQt.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <ctime>

#include "adapters/modulos/Modulos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

// The first character of a format that is not a field letter: the separator it uses.
std::string Separador(const QString& formato, const char* padrao) {
  for (const QChar c : formato) {
    if (!c.isLetter() && c != '\'') return QString(c).toStdString();
  }
  return padrao;
}

// The hour-and-minute format's text between its hour field and its minute field, quotes taken
// out and blanks around it dropped: ":" in "HH:mm", "." in "H.mm", "h" in "HH 'h' mm". Fields
// are Latin letters outside quotes; any other letter ("時", "ч") is text like a blank.
std::string SeparadorDaHora(const QString& formato) {
  QString entre;
  bool depoisDaHora = false, citando = false;
  for (qsizetype i = 0; i < formato.size(); ++i) {
    const QChar c = formato[i];
    if (c == '\'') {
      if (i + 1 < formato.size() && formato[i + 1] == '\'') {
        if (depoisDaHora) entre += c;  // '' is a quote written out
        ++i;
      } else {
        citando = !citando;
      }
      continue;
    }
    const bool campo = !citando && c.isLetter() && c.unicode() < 0x80;
    if (campo && (c == 'h' || c == 'H')) {
      depoisDaHora = true;
      entre.clear();
    } else if (campo && c == 'm' && depoisDaHora) {
      const QString s = entre.trimmed();
      if (!s.isEmpty()) return s.toStdString();
      return entre.isEmpty() ? ":" : entre.toStdString();
    } else if (depoisDaHora && !campo) {
      entre += c;
    }
  }
  return ":";
}

}  // namespace

QLocale LocalidadeQt::Local() const {
  return nome_.empty() ? QLocale::system() : QLocale(QString::fromStdString(nome_));
}

void LacoEventosQt::DoEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Windows exist only under a graphical application; asked by name, so nothing graphical is
// loaded to ask it.
bool LacoEventosQt::ComJanelas() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->inherits("QGuiApplication");
}

// Only a graphical application shows a pointer: with none, nothing is loaded for it.
void CursorQt::MousePointer(Forma forma) {
  const bool ocupado = forma == Forma::Ocupado;
  if (ocupado == ocupado_) return;
  try {
    ModuloGui* gui = modulos::GuiSe(modulos::AplicacaoGrafica, erro::kInterno);
    if (gui && gui->Ponteiro(ocupado)) ocupado_ = ocupado;
  } catch (const Falha&) {
    // The pointer is only a courtesy: the job goes on without it.
  }
}

DataHora RelogioSistema::Agora() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DataHora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string LocalidadeQt::SeparadorMilhar() {
  return Local().groupSeparator().toStdString();
}

std::string LocalidadeQt::SeparadorDecimal() {
  return Local().decimalPoint().toStdString();
}

std::string LocalidadeQt::SeparadorHora() {
  return SeparadorDaHora(Local().timeFormat(QLocale::ShortFormat));
}

std::string LocalidadeQt::SeparadorData() {
  // A locale whose short date spells the month out ("24 Dec 2026") has no numeric separator
  // of its own; such dates take the slash.
  const QString formato = Local().dateFormat(QLocale::ShortFormat);
  if (formato.contains("MMM")) return "/";
  return Separador(formato, "/");
}

std::string LocalidadeQt::DataCurta(const DataHora& d) {
  return Local().toString(QDate(d.ano, d.mes, d.dia), QLocale::ShortFormat).toStdString();
}

}  // namespace quorvelt
