#pragma once
// The journal in memory, for the tests of the rules and of the control: rows in a vector, each
// write counted as one commit, a failure on demand; processes alive as the test says.

#include <algorithm>
#include <map>
#include <set>

#include "diario/Registro.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt::fakes {

class RegistrosMemoria : public diario::Registros {
 public:
  std::vector<diario::Documento> linhas;
  int commits = 0;
  bool falha = false;  // every write fails, as a full disk would

  std::int64_t Insere(const diario::Documento& d) override {
    Falhar();
    ++commits;
    linhas.push_back(d);
    linhas.back().id = static_cast<std::int64_t>(linhas.size());
    return linhas.back().id;
  }
  void Muda(std::int64_t id, diario::Estado estado, const std::string& motivo,
            const std::string& trabalho, std::int64_t quando) override {
    Falhar();
    ++commits;
    diario::Documento& d = linhas.at(static_cast<std::size_t>(id - 1));
    d.estado = estado;
    d.mudou = quando;
    if (!motivo.empty()) d.motivo = motivo;
    if (!trabalho.empty()) d.trabalho = trabalho;
  }
  std::optional<diario::Documento> Le(std::int64_t id) override {
    if (id < 1 || id > static_cast<std::int64_t>(linhas.size())) return std::nullopt;
    return linhas[static_cast<std::size_t>(id - 1)];
  }
  std::optional<diario::Documento> UltimoDaChave(const std::string& chave) override {
    for (auto it = linhas.rbegin(); it != linhas.rend(); ++it)
      if (it->chave == chave) return *it;
    return std::nullopt;
  }
  std::vector<diario::Documento> Lista(const diario::Filtro& f) override {
    std::vector<diario::Documento> r;
    for (auto it = linhas.rbegin(); it != linhas.rend() && r.size() < f.limite; ++it) {
      if (f.estado && it->estado != *f.estado) continue;
      if (f.desde && it->quando < *f.desde) continue;
      r.push_back(*it);
    }
    return r;
  }
  std::vector<diario::Documento> Andamento() override {
    std::vector<diario::Documento> r;
    for (const auto& d : linhas)
      if (d.estado == diario::Estado::Enviando) r.push_back(d);
    return r;
  }
  std::size_t RemoveAntes(std::int64_t quando) override {
    const auto n =
        std::erase_if(linhas, [&](const diario::Documento& d) { return d.quando < quando; });
    return n;
  }

 private:
  void Falhar() const {
    if (falha) throw Falha(erro::kSemDiario, "o disco do diário está cheio");
  }
};

class ChavesMemoria : public diario::Chaves {
 public:
  std::vector<std::string> seguradas;
  std::unique_ptr<Posse> Segura(const std::string& chave) override {
    seguradas.push_back(chave);
    return std::make_unique<Posse>();
  }
};

class ProcessosMemoria : public diario::Processos {
 public:
  diario::Processo este{"boot", 100, 1};
  std::set<std::int64_t> vivos;  // pids of other processes still running
  diario::Processo Este() override { return este; }
  bool Vivo(const diario::Processo& p) override {
    return p.boot == este.boot && vivos.count(p.pid);
  }
};

class AcessoMemoria : public diario::Acesso {
 public:
  RegistrosMemoria registros;
  ChavesMemoria chaves;
  ProcessosMemoria processos;
  std::int64_t agora = 1'767'000'000'000;  // ms
  diario::Diario diario{registros, chaves, processos, [this] { return agora; }};
  bool abre = true;  // false: the journal cannot be opened
  std::vector<std::string> avisos;

  diario::Diario& Abre() override {
    if (!abre) throw Falha(erro::kSemDiario, "o diário /x/diario.sqlite está danificado");
    return diario;
  }
  void Avisa(const std::string& motivo) override { avisos.push_back(motivo); }
  // UTC, day by the 24 h since a Thursday: enough to tell one day from another.
  std::string Data(std::int64_t ms) override { return "dia " + std::to_string(ms / 86'400'000); }
  std::string Hora(std::int64_t ms) override {
    const std::int64_t m = (ms / 60'000) % 1440;
    return (m / 60 < 10 ? "0" : "") + std::to_string(m / 60) + ":" + (m % 60 < 10 ? "0" : "") +
           std::to_string(m % 60);
  }
};

}  // namespace quorvelt::fakes
