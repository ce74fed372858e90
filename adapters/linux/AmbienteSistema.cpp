#include "adapters/linux/AmbienteSistema.h"

#include <ctime>

#include "adapters/modulos/Modulos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

void LacoEventosQt::DoEvents() {
  if (ModuloQt* qt = modulos::QtSeHouver()) qt->DoEvents();
}

// Windows exist only under a graphical application.
bool LacoEventosQt::ComJanelas() const {
  return modulos::AplicacaoGrafica();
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

void LocalidadeSistema::Resolve() {
  if (resolvida_) return;
  numerica_ = localidades::Procura(nome_.empty() ? localidades::NomeNumerico() : nome_);
  hora_ = localidades::Procura(nome_.empty() ? localidades::NomeHora() : nome_);
  resolvida_ = true;
}

// A locale the table does not hold maps Qt Core; a library installed without its qt module
// fails the document with the module's reason rather than print another locale's separators.
Localidade& LocalidadeSistema::DoQt() {
  if (!qt_) qt_ = modulos::Qt(erro::kInterno).NovaLocalidade(nome_);
  return *qt_;
}

std::string LocalidadeSistema::SeparadorMilhar() {
  Resolve();
  return numerica_ ? localidades::Texto(numerica_->milhar) : DoQt().SeparadorMilhar();
}

std::string LocalidadeSistema::SeparadorDecimal() {
  Resolve();
  return numerica_ ? localidades::Texto(numerica_->decimal) : DoQt().SeparadorDecimal();
}

std::string LocalidadeSistema::SeparadorHora() {
  Resolve();
  return hora_ ? localidades::Texto(hora_->hora) : DoQt().SeparadorHora();
}

std::string LocalidadeSistema::SeparadorData() {
  Resolve();
  return hora_ ? localidades::Texto(hora_->data) : DoQt().SeparadorData();
}

std::string LocalidadeSistema::DataCurta(const DataHora& d) {
  if (!dataCurta_.empty() && d.ano == ano_ && d.mes == mes_ && d.dia == dia_) return dataCurta_;
  Resolve();
  std::string s;
  if (!hora_ || hora_->dataSoQt || !localidades::FormataData(*hora_, d, s)) {
    s = DoQt().DataCurta(d);
  }
  ano_ = d.ano;
  mes_ = d.mes;
  dia_ = d.dia;
  dataCurta_ = s;
  return s;
}

}  // namespace quorvelt
