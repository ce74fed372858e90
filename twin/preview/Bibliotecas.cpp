#include "twin/preview/Bibliotecas.h"

#include <dlfcn.h>

namespace quorvelt::previa::interno {

namespace {

// The libraries' sonames, the ABI the headers above describe.
constexpr const char* kZlib = "libz.so.1";
constexpr const char* kQrencode = "libqrencode.so.4";

template <class Funcoes>
struct Carga {
  Funcoes funcoes{};
  bool ok = false;
  std::string erro;
};

void* Mapeia(const char* soname, std::string& erro) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    erro = std::string("a biblioteca ") + soname + " não pôde ser carregada" +
           (e ? std::string(": ") + e : std::string());
  }
  return h;
}

template <class T>
bool Pega(void* h, const char* soname, const char* nome, T& destino, std::string& erro) {
  destino = reinterpret_cast<T>(dlsym(h, nome));
  if (!destino) erro = std::string("a biblioteca ") + soname + " não tem " + nome;
  return destino != nullptr;
}

}  // namespace

const Zlib* ZlibCarregada(std::string& erro) {
  static const Carga<Zlib> carga = [] {
    Carga<Zlib> c;
    void* h = Mapeia(kZlib, c.erro);
    Zlib& f = c.funcoes;
    c.ok = h && Pega(h, kZlib, "deflateInit2_", f.deflateInit2_, c.erro) &&
           Pega(h, kZlib, "deflate", f.deflate, c.erro) &&
           Pega(h, kZlib, "deflateEnd", f.deflateEnd, c.erro) &&
           Pega(h, kZlib, "crc32", f.crc32, c.erro);
    return c;
  }();
  if (!carga.ok) erro = carga.erro;
  return carga.ok ? &carga.funcoes : nullptr;
}

const Qrencode* QrencodeCarregada(std::string& erro) {
  static const Carga<Qrencode> carga = [] {
    Carga<Qrencode> c;
    void* h = Mapeia(kQrencode, c.erro);
    Qrencode& f = c.funcoes;
    c.ok = h && Pega(h, kQrencode, "QRcode_encodeData", f.encodeData, c.erro) &&
           Pega(h, kQrencode, "QRcode_free", f.free, c.erro);
    return c;
  }();
  if (!carga.ok) erro = carga.erro;
  return carga.ok ? &carga.funcoes : nullptr;
}

}  // namespace quorvelt::previa::interno
