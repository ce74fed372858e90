#pragma once
// The benchmarks' settings store, kept in memory: no run reads or writes a settings file.

#include <map>
#include <string>
#include <utility>

#include "settings/Armazem.h"

namespace quorvelt {

class ArmazemMemoria : public Armazem {
 public:
  std::map<std::pair<std::string, std::string>, std::string> v;
  std::string Le(const std::string& s, const std::string& c, const std::string& p) override {
    const auto it = v.find({s, c});
    return it == v.end() ? p : it->second;
  }
  void Grava(const std::string& s, const std::string& c, const std::string& x) override {
    v[{s, c}] = x;
  }
};

}  // namespace quorvelt
