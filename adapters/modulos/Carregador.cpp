// The module loader, and the library's makers of Fabricas.h whose adapters live in a module:
// each maps its module on first use and hands the call over.

#include "adapters/modulos/Modulos.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string_view>

#include "adapters/system/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

#ifndef QUORVELT_MODULOS_RELATIVO
#define QUORVELT_MODULOS_RELATIVO "quorvelt"
#endif

namespace quorvelt {

namespace modulos {

namespace {

template <class Modulo>
class Carga {
 public:
  Carga(const char* arquivo, const char* entrada) : arquivo_(arquivo), entrada_(entrada) {}

  Modulo& Obtem(int numero) {
    if (Modulo* m = pronto_.load(std::memory_order_acquire)) return *m;
    std::lock_guard trava(mutex_);
    return Mapeia(numero);
  }

  // The question is asked before the loader's lock is taken: it may wait on the application's
  // lock, which a module making the application holds while it maps another module.
  // Without mapping anything.
  Modulo* Mapeado() const { return pronto_.load(std::memory_order_acquire); }

  Modulo* Se(bool (*precisa)(), int numero) {
    if (Modulo* m = pronto_.load(std::memory_order_acquire)) return m;
    if (!precisa()) return pronto_.load(std::memory_order_acquire);
    std::lock_guard trava(mutex_);
    return &Mapeia(numero);
  }

 private:
  // With mutex_ held.
  Modulo& Mapeia(int numero) {
    if (Modulo* m = pronto_.load(std::memory_order_relaxed)) return *m;
    // The one place where a program that links a module's code itself (the dialog's tests,
    // which drive its window in their own process) is served that code: no file is mapped.
    if (void* programa = dlopen(nullptr, RTLD_LAZY)) {
      if (Modulo* m = Entra(dlsym(programa, entrada_))) return Pronto(m);
    }
    const std::string pasta = Pasta();
    const std::string caminho = pasta + "/" + arquivo_;
    if (pasta.empty() || pasta.front() != '/') {
      Falhou(numero, arquivo_, "a pasta da biblioteca não foi encontrada");
    }
    // Never closed: its objects live as long as the controls that use them. Bound lazily: a
    // module's functions are resolved when first called, not all at the first page.
    if (::access(caminho.c_str(), F_OK) != 0) Falhou(numero, caminho, "o arquivo não existe");
    // A link that leads out of the modules' folder would map whatever it points at.
    const std::string real = Real(caminho), pastaReal = Real(pasta);
    if (pastaReal.empty() || real.rfind(pastaReal + "/", 0) != 0)
      Falhou(numero, caminho, "o arquivo fica fora da pasta da biblioteca: " + real);
    void* h = dlopen(caminho.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) Falhou(numero, caminho, dlerror());
    Modulo* m = Entra(dlsym(h, entrada_));
    if (!m) Falhou(numero, caminho, "é de outra versão da biblioteca");
    return Pronto(m);
  }

  // The path with every link resolved; empty when it cannot be.
  static std::string Real(const std::string& caminho) {
    char real[PATH_MAX];
    return realpath(caminho.c_str(), real) ? std::string(real) : std::string();
  }

  static Modulo* Entra(void* simbolo) {
    using Entrada = Modulo* (*)(int);
    return simbolo ? reinterpret_cast<Entrada>(simbolo)(kRevisaoModulos) : nullptr;
  }

  Modulo& Pronto(Modulo* m) {
    pronto_.store(m, std::memory_order_release);
    return *m;
  }

  [[noreturn]] static void Falhou(int numero, const std::string& caminho,
                                  const std::string& detalhe) {
    throw Falha(numero, erro::Mensagem(numero) + ": o módulo " + caminho +
                            " não pôde ser carregado (" + detalhe + ")");
  }

  const char* arquivo_;
  const char* entrada_;
  std::mutex mutex_;
  std::atomic<Modulo*> pronto_{nullptr};
};

Carga<ModuloGui> gGui{"gui.so", "quorvelt_modulo_gui"};
Carga<ModuloPagina> gPagina{"pagina.so", "quorvelt_modulo_pagina"};
Carga<ModuloCups> gCups{"cups.so", "quorvelt_modulo_cups"};
Carga<ModuloQt> gQt{"qt.so", "quorvelt_modulo_qt"};
Carga<ModuloDiario> gDiario{"diario.so", "quorvelt_modulo_diario"};

// Qt Core is in the process when something mapped it: the host, or the gui module. Read from
// the loader's list of mapped objects (a dlopen with RTLD_NOLOAD would search the disk for the
// file on every event-loop turn of a process without Qt).
bool QtNoProcesso() {
  return dl_iterate_phdr(
             [](dl_phdr_info* info, size_t, void*) {
               const std::string_view nome = info->dlpi_name ? info->dlpi_name : "";
               const std::size_t barra = nome.rfind('/');
               return nome.substr(barra == std::string_view::npos ? 0 : barra + 1)
                              .starts_with("libQt6Core.so")
                          ? 1
                          : 0;
             },
             nullptr) != 0;
}

// The folder of the library this code was loaded from, as an absolute path with every link
// resolved, read when the library is mapped: a host that later changes its working directory
// cannot move it.
std::string PastaDaBiblioteca() {
  Dl_info info{};
  link_map* mapa = nullptr;
  void* endereco = reinterpret_cast<void*>(&PastaDaBiblioteca);
  if (dladdr1(endereco, &info, reinterpret_cast<void**>(&mapa), RTLD_DL_LINKMAP) == 0) return {};
  // A program that carries this code itself has no name in the map: it is its own folder.
  const char* arquivo = (mapa && mapa->l_name && *mapa->l_name) ? mapa->l_name : "/proc/self/exe";
  char real[PATH_MAX];
  if (!realpath(arquivo, real)) return {};
  std::string s(real);
  return s.substr(0, s.rfind('/')) + "/" QUORVELT_MODULOS_RELATIVO;
}

const std::string gPasta = PastaDaBiblioteca();

}  // namespace

std::string Pasta() {
  return gPasta;
}

ModuloGui& Gui(int numero) {
  return gGui.Obtem(numero);
}

ModuloDiario& Diario(int numero) {
  return gDiario.Obtem(numero);
}

ModuloPagina& Pagina(int numero) {
  return gPagina.Obtem(numero);
}

std::recursive_mutex& TravaAplicacao() {
  static std::recursive_mutex m;
  return m;
}

ModuloCups& Cups(int numero) {
  return gCups.Obtem(numero);
}

ModuloQt& Qt(int numero) {
  if (ModuloPagina* p = gPagina.Mapeado()) return p->Qt();
  return gQt.Obtem(numero);
}

ModuloGui* GuiSe(bool (*precisa)(), int numero) {
  return gGui.Se(precisa, numero);
}

ModuloQt* QtSeHouver() {
  if (ModuloPagina* p = gPagina.Mapeado()) return &p->Qt();
  try {
    return gQt.Se(QtNoProcesso, erro::kInterno);
  } catch (const Falha&) {
    return nullptr;
  }
}

bool TelaPeloAmbiente() {
  const auto definida = [](const char* nome) {
    const char* v = std::getenv(nome);
    return v && *v;
  };
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  if (plataforma && (std::string_view(plataforma).starts_with("offscreen") ||
                     std::string_view(plataforma).starts_with("minimal"))) {
    return false;
  }
  return definida("DISPLAY") || definida("WAYLAND_DISPLAY");
}

}  // namespace modulos

namespace {

class DialogoModulo : public DialogoParametros {
 public:
  explicit DialogoModulo(Plataforma& p) : p_(p) {}
  void Abre() override { modulos::Gui(erro::kSemTela).AbreDialogo(p_); }

 private:
  Plataforma& p_;
};

}  // namespace

std::unique_ptr<Documento> NovaPagina(Papel papel) {
  return modulos::Pagina(erro::kSemImpressora).NovaPagina(papel);
}

std::unique_ptr<DialogoParametros> NovoDialogo(Plataforma& plataforma) {
  return std::make_unique<DialogoModulo>(plataforma);
}

std::unique_ptr<Destinos> NovosDestinosCups() {
  return modulos::Cups(erro::kSemImpressora).NovosDestinos();
}

namespace {

// The journal's access as the platform holds it from its start: the module is mapped, and its
// access made, when the first document opens the journal. A module that cannot be mapped is a
// journal out of reach (its reason, once per process, on the standard error).
class AcessoModulo : public diario::Acesso {
 public:
  explicit AcessoModulo(Armazem& armazem) : armazem_(armazem) {}

  diario::Diario& Abre() override {
    if (!real_) real_ = modulos::Diario(erro::kSemDiario).NovoAcesso(armazem_);
    return real_->Abre();
  }

  void Avisa(const std::string& motivo) override {
    if (real_) return real_->Avisa(motivo);
    static std::atomic<bool> avisado{false};
    if (avisado.exchange(true)) return;
    std::cerr << "quorvelt: aviso: " << utf8::Valido(utf8::SemControles(motivo))
              << "; os documentos sem chave são impressos sem o diário\n";
  }

  // Asked only of a journal that was opened.
  std::string Data(std::int64_t ms) override { return real_ ? real_->Data(ms) : std::string(); }
  std::string Hora(std::int64_t ms) override { return real_ ? real_->Hora(ms) : std::string(); }

 private:
  Armazem& armazem_;
  std::unique_ptr<diario::Acesso> real_;
};

}  // namespace

std::unique_ptr<diario::Acesso> NovoAcessoDiario(Armazem& armazem) {
  return std::make_unique<AcessoModulo>(armazem);
}

}  // namespace quorvelt
