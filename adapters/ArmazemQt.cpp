#include "adapters/ArmazemQt.h"

#include <QSettings>
#include <QStringList>
#include <cstdlib>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

QString Chave(const std::string& secao, const std::string& chave) {
  return QString::fromStdString(secao) + "/" + QString::fromStdString(chave);
}

// A hand-edited "Comm=9600,n,8,1" comes back from QSettings as a list; it is one text.
std::string Texto(const QVariant& v) {
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(",").toStdString();
  return v.toString().toStdString();
}

}  // namespace

ArmazemQt::ArmazemQt(const std::string& arquivo) {
  std::string caminho = arquivo;
  if (caminho.empty()) {
    if (const char* env = std::getenv("QUORVELT_CONFIG"); env && *env) caminho = env;
  }
  if (caminho.empty()) {
    s_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quorvelt",
                                     "Quorvelt");
  } else {
    s_ = std::make_unique<QSettings>(QString::fromStdString(caminho), QSettings::IniFormat);
  }
}

ArmazemQt::~ArmazemQt() = default;

std::string ArmazemQt::Le(const std::string& secao, const std::string& chave,
                          const std::string& padrao) {
  s_->sync();  // see what another process or the dialog wrote since
  const QString k = Chave(secao, chave);
  if (!s_->contains(k)) return padrao;
  return Texto(s_->value(k));
}

void ArmazemQt::Grava(const std::string& secao, const std::string& chave,
                      const std::string& valor) {
  s_->setValue(Chave(secao, chave), QString::fromStdString(valor));
  s_->sync();
  if (s_->status() != QSettings::NoError) {
    throw Falha(erro::kArmazem,
                erro::Mensagem(erro::kArmazem) + ": " + s_->fileName().toStdString());
  }
}

std::vector<std::pair<std::string, std::string>> ArmazemQt::Tudo() {
  s_->sync();
  std::vector<std::pair<std::string, std::string>> r;
  for (const QString& k : s_->allKeys()) r.emplace_back(k.toStdString(), Texto(s_->value(k)));
  return r;
}

std::string ArmazemQt::Arquivo() const {
  return s_->fileName().toStdString();
}

}  // namespace quorvelt
