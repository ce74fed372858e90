// Maps the agent's module (quorvelt/mqtt.so) from the library's modules folder, once.

#include <dlfcn.h>

#include <mutex>

#include "adapters/modulos/Modulos.h"
#include "agente/Modulo.h"

namespace quorvelt::agente {

ModuloMqtt* Modulo(std::string& erro) {
  static std::mutex m;
  static ModuloMqtt* modulo = nullptr;
  static std::string falha;
  std::lock_guard g(m);
  if (!modulo && falha.empty()) {
    const std::string caminho = modulos::Pasta() + "/mqtt.so";
    if (void* h = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      using Entrada = ModuloMqtt* (*)(int);
      if (void* s = dlsym(h, "quorvelt_modulo_mqtt")) {
        modulo = reinterpret_cast<Entrada>(s)(kRevisaoMqtt);
      }
      if (!modulo) falha = "o módulo " + caminho + " é de outra versão";
    } else {
      const char* e = dlerror();
      falha = "o módulo " + caminho + " não pôde ser carregado (" + (e ? e : "?") + ")";
    }
  }
  erro = falha;
  return modulo;
}

}  // namespace quorvelt::agente
