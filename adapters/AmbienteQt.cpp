#include "adapters/AmbienteQt.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <ctime>

#include "adapters/Modulos.h"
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

}  // namespace

void LacoEventosQt::DoEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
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
  return QLocale::system().groupSeparator().toStdString();
}

std::string LocalidadeQt::SeparadorDecimal() {
  return QLocale::system().decimalPoint().toStdString();
}

std::string LocalidadeQt::SeparadorHora() {
  return Separador(QLocale::system().timeFormat(QLocale::LongFormat), ":");
}

std::string LocalidadeQt::SeparadorData() {
  // A locale whose short date spells the month out ("24 Dec 2026") has no numeric separator
  // of its own; such dates take the slash.
  const QString formato = QLocale::system().dateFormat(QLocale::ShortFormat);
  if (formato.contains("MMM")) return "/";
  return Separador(formato, "/");
}

std::string LocalidadeQt::DataCurta(const DataHora& d) {
  return QLocale::system().toString(QDate(d.ano, d.mes, d.dia), QLocale::ShortFormat).toStdString();
}

}  // namespace quorvelt
