#include "adapters/ArmazemQt.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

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

// Every opener of ours serialises on the store's directory. QSettings re-reads the file only
// when its size or its modification time (to the millisecond) changed, and its own lock file
// can be taken for stale between processes that have no Qt application object; so without
// this two salon stations saving at once could each write back a stale copy and lose a key.
class Trava {
 public:
  Trava(const QString& arquivo, int modo) {
    const QString dir = QFileInfo(arquivo).absolutePath();
    QDir().mkpath(dir);
    fd_ = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (flock(fd_, modo) != 0 && errno == EINTR) {
      }
    }
  }
  ~Trava() {
    if (fd_ >= 0) close(fd_);
  }
  Trava(const Trava&) = delete;
  Trava& operator=(const Trava&) = delete;

 private:
  int fd_ = -1;
};

// Holds the writer until the clock that stamps files has passed the file's stamp, so the next
// write carries a later time and every reader sees that the file changed.
void EsperaCarimboNovo(const QString& arquivo) {
  struct stat st {};
  if (stat(QFile::encodeName(arquivo).constData(), &st) != 0) return;
  const long long carimbo = st.st_mtim.tv_sec * 1000LL + st.st_mtim.tv_nsec / 1000000;
  for (int i = 0; i < 100; ++i) {
    timespec agora{};
    clock_gettime(CLOCK_REALTIME_COARSE, &agora);
    if (agora.tv_sec * 1000LL + agora.tv_nsec / 1000000 > carimbo) return;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace

ArmazemQt::ArmazemQt(const std::string& arquivo) : arquivo_(arquivo) {
  if (arquivo_.empty()) {
    if (const char* env = std::getenv("QUORVELT_CONFIG"); env && *env) arquivo_ = env;
  }
  Abre();
}

void ArmazemQt::Abre() {
  s_.reset();
  if (arquivo_.empty()) {
    s_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quorvelt",
                                     "Quorvelt");
  } else {
    s_ = std::make_unique<QSettings>(QString::fromStdString(arquivo_), QSettings::IniFormat);
  }
}

ArmazemQt::~ArmazemQt() = default;

std::string ArmazemQt::Le(const std::string& secao, const std::string& chave,
                          const std::string& padrao) {
  Trava trava(s_->fileName(), LOCK_SH);
  s_->sync();  // see what another process or the dialog wrote since
  const QString k = Chave(secao, chave);
  if (!s_->contains(k)) return padrao;
  return Texto(s_->value(k));
}

void ArmazemQt::Grava(const std::string& secao, const std::string& chave,
                      const std::string& valor) {
  Trava trava(s_->fileName(), LOCK_EX);
  // QSettings keeps the first error it ever met: a damaged file read once, or one save that
  // failed, would make every later save look failed. Each save is judged on its own.
  if (s_->status() != QSettings::NoError) Abre();
  s_->sync();
  s_->setValue(Chave(secao, chave), QString::fromStdString(valor));
  s_->sync();
  EsperaCarimboNovo(s_->fileName());
  // A file that could not be parsed is still written over whole with every key that could be
  // read; only a write that did not land fails.
  if (s_->status() == QSettings::AccessError) {
    throw Falha(erro::kArmazem,
                erro::Mensagem(erro::kArmazem) + ": " + s_->fileName().toStdString());
  }
}

std::vector<std::pair<std::string, std::string>> ArmazemQt::Tudo() {
  Trava trava(s_->fileName(), LOCK_SH);
  s_->sync();
  std::vector<std::pair<std::string, std::string>> r;
  for (const QString& k : s_->allKeys()) r.emplace_back(k.toStdString(), Texto(s_->value(k)));
  return r;
}

std::string ArmazemQt::Arquivo() const {
  return s_->fileName().toStdString();
}

}  // namespace quorvelt
