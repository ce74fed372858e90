#pragma once
// The settings store on QSettings, INI format: per user by default, or the file named by
// QUORVELT_CONFIG. QSettings writes through a lock file and an atomic rename and merges what
// other processes wrote meanwhile, so the file is never half written and no key is lost.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/Armazem.h"

class QSettings;

namespace quorvelt {

class ArmazemQt : public Armazem {
 public:
  // An empty path means: QUORVELT_CONFIG when set, else the per-user store of "Quorvelt".
  explicit ArmazemQt(const std::string& arquivo = {});
  ~ArmazemQt() override;
  std::string Le(const std::string& secao, const std::string& chave,
                 const std::string& padrao) override;
  void Grava(const std::string& secao, const std::string& chave, const std::string& valor) override;
  // Every key as "Secao/Chave" and its text, in the store's order.
  std::vector<std::pair<std::string, std::string>> Tudo();
  std::string Arquivo() const;

 private:
  void Abre();

  std::string arquivo_;  // empty: the per-user store
  std::unique_ptr<QSettings> s_;
};

}  // namespace quorvelt
