// The module loader, and the makers of Fabricas.h whose adapters live in a module: each maps
// its module on first use and hands the call over.

#include "adapters/Modulos.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "adapters/Fabricas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

#ifndef QUORVELT_MODULOS_RELATIVO
#define QUORVELT_MODULOS_RELATIVO "quorvelt"
#endif
#ifndef QUORVELT_MODULOS_DO_PROGRAMA
#define QUORVELT_MODULOS_DO_PROGRAMA "../lib/quorvelt"
#endif

namespace quorvelt {

namespace modulos {

namespace {

struct Origem {
  std::string pasta;
  bool programa = false;  // the loader is linked into the program itself
};

// The folder of the file this code was loaded from: the library, or the program when the
// loader is linked into it.
Origem PastaDoCodigo() {
  Dl_info info{};
  link_map* mapa = nullptr;
  void* endereco = reinterpret_cast<void*>(&PastaDoCodigo);
  if (dladdr1(endereco, &info, reinterpret_cast<void**>(&mapa), RTLD_DL_LINKMAP) == 0) return {};
  // The main program's entry has no name.
  const bool programa = !(mapa && mapa->l_name && *mapa->l_name);
  const char* arquivo = programa ? "/proc/self/exe" : mapa->l_name;
  char real[PATH_MAX];
  if (!realpath(arquivo, real)) return {};
  std::string s(real);
  return {s.substr(0, s.rfind('/')), programa};
}

template <class Modulo>
class Carga {
 public:
  Carga(const char* arquivo, const char* entrada) : arquivo_(arquivo), entrada_(entrada) {}

  Modulo& Obtem(int numero) {
    if (Modulo* m = pronto_.load(std::memory_order_acquire)) return *m;
    std::lock_guard trava(mutex_);
    return Mapeia(numero);
  }

  Modulo* Se(bool (*precisa)(), int numero) {
    if (Modulo* m = pronto_.load(std::memory_order_acquire)) return m;
    std::lock_guard trava(mutex_);
    if (Modulo* m = pronto_.load(std::memory_order_relaxed)) return m;
    return precisa() ? &Mapeia(numero) : nullptr;
  }

 private:
  // With mutex_ held.
  Modulo& Mapeia(int numero) {
    if (Modulo* m = pronto_.load(std::memory_order_relaxed)) return *m;
    const std::string caminho = Pasta() + "/" + arquivo_;
    // Never closed: its objects live as long as the controls that use them.
    if (::access(caminho.c_str(), F_OK) != 0) Falhou(numero, caminho, "o arquivo não existe");
    void* h = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) Falhou(numero, caminho, dlerror());
    using Entrada = Modulo* (*)(int);
    auto entrada = reinterpret_cast<Entrada>(dlsym(h, entrada_));
    Modulo* m = entrada ? entrada(kRevisaoModulos) : nullptr;
    if (!m) Falhou(numero, caminho, "é de outra versão da biblioteca");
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
Carga<ModuloCups> gCups{"cups.so", "quorvelt_modulo_cups"};

}  // namespace

// Beside the library; a program that carries the loader itself (the command-line host) finds
// them beside it in the build tree, and from the installed programs' folder once installed.
std::string Pasta() {
  static const std::string pasta = [] {
    const Origem o = PastaDoCodigo();
    const std::string junto = o.pasta + "/" QUORVELT_MODULOS_RELATIVO;
    if (!o.programa) return junto;
    struct stat st {};
    if (::stat(junto.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return junto;
    return o.pasta + "/" QUORVELT_MODULOS_DO_PROGRAMA;
  }();
  return pasta;
}

ModuloGui& Gui(int numero) {
  return gGui.Obtem(numero);
}

ModuloCups& Cups(int numero) {
  return gCups.Obtem(numero);
}

ModuloGui* GuiSe(bool (*precisa)(), int numero) {
  return gGui.Se(precisa, numero);
}

}  // namespace modulos

namespace {

// The dialog's settings are the module's own copy: they go in as they are on this thread and
// come back as the dialog left them, also when it closes on a failure.
class DialogoModulo : public DialogoParametros {
 public:
  explicit DialogoModulo(Plataforma& p) : p_(p) {}
  void Abre() override {
    ModuloGui& gui = modulos::Gui(erro::kSemTela);
    ValoresCompartilhados valores = CapturaCompartilhadas();
    try {
      gui.AbreDialogo(p_, valores);
    } catch (...) {
      AplicaCompartilhadas(valores);
      throw;
    }
    AplicaCompartilhadas(valores);
  }

 private:
  Plataforma& p_;
};

}  // namespace

std::unique_ptr<Documento> NovaPagina(Papel papel) {
  return modulos::Gui(erro::kSemImpressora).NovaPagina(papel);
}

std::unique_ptr<DialogoParametros> NovoDialogo(Plataforma& plataforma) {
  return std::make_unique<DialogoModulo>(plataforma);
}

std::unique_ptr<Destinos> NovosDestinosCups() {
  return modulos::Cups(erro::kSemImpressora).NovosDestinos();
}

}  // namespace quorvelt
