#include "adapters/qt/LocalidadeQt.h"

#include <QDate>
#include <QLocale>

namespace quorvelt {

namespace qtlocal {

namespace {

// The first character of a format that is not a field letter: the separator it uses.
std::string Separador(const QString& formato, const char* padrao) {
  for (const QChar c : formato) {
    if (!c.isLetter() && c != '\'') return QString(c).toStdString();
  }
  return padrao;
}

}  // namespace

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

// A locale whose short date spells the month out ("24 Dec 2026") has no numeric separator of
// its own; such dates take the slash.
std::string SeparadorDaData(const QString& formato) {
  if (formato.contains("MMM")) return "/";
  return Separador(formato, "/");
}

}  // namespace qtlocal

QLocale LocalidadeQt::Local() const {
  return nome_.empty() ? QLocale::system() : QLocale(QString::fromStdString(nome_));
}

std::string LocalidadeQt::SeparadorMilhar() {
  return Local().groupSeparator().toStdString();
}

std::string LocalidadeQt::SeparadorDecimal() {
  return Local().decimalPoint().toStdString();
}

std::string LocalidadeQt::SeparadorHora() {
  return qtlocal::SeparadorDaHora(Local().timeFormat(QLocale::ShortFormat));
}

std::string LocalidadeQt::SeparadorData() {
  return qtlocal::SeparadorDaData(Local().dateFormat(QLocale::ShortFormat));
}

std::string LocalidadeQt::DataCurta(const DataHora& d) {
  return Local().toString(QDate(d.ano, d.mes, d.dia), QLocale::ShortFormat).toStdString();
}

}  // namespace quorvelt
