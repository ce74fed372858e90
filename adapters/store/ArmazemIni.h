#pragma once
// The settings store: an INI file, per user by default, or the file named by QUORVELT_CONFIG.
// The file is only the door: the grammar (settings/Ini.h) reads and writes the text.
//
// Every read looks at the file afresh, so each process sees the others' saves at once; it is
// opened and parsed again only when it is another file or changed since the last read (its
// inode, size, modification and change times), so a batch's many reads cost one opening. A save
// locks the real file's directory, reads the file again under the lock, writes only when a value
// differs, and replaces the file whole through a new file renamed over it: a reader never sees half
// a file, and savers in many processes lose no key.

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "settings/Armazem.h"
#include "settings/Ini.h"

namespace quorvelt {

class ArmazemIni : public ArmazemArquivo {
 public:
  // An empty path means: QUORVELT_CONFIG when set, else the per-user store of "Quorvelt"; under
  // it lie the system-wide stores (SistemaSob), read for the keys it does not hold. A path
  // given is that file alone.
  explicit ArmazemIni(const std::string& arquivo = {});
  // The system-wide store `config --sistema` writes: Quorvelt/Quorvelt.ini in the first
  // folder of XDG_CONFIG_DIRS, /etc/xdg by default.
  static std::string ArquivoDoSistema();
  std::string Le(const std::string& secao, const std::string& chave,
                 const std::string& padrao) override;
  void Grava(const std::string& secao, const std::string& chave, const std::string& valor) override;
  void GravaLote(const std::vector<Entrada>& lote) override;
  // Every key as "Secao/Chave" and its text, in the store's order, then the system-wide keys
  // the store does not hold.
  std::vector<std::pair<std::string, std::string>> Tudo() override;
  std::string Arquivo() const override;
  const std::string& Problema() const override { return problema_; }

 private:
  std::string arquivo_;
  std::vector<std::string> sistema_;  // the layers under it, the first one winning
  std::string problema_;
  // The last file read whole, and what stat said of it then.
  std::mutex mutex_;
  std::shared_ptr<const ini::Documento> lido_;
  struct stat visto_ {};
};

}  // namespace quorvelt
