// The C interface as a host in another language reaches it: the shared library loaded with
// dlopen and every function called through its symbol.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <quorvelt/ModPrintC.h>
#include "tests/fakes/Processo.h"

namespace {

template <class F>
F Simbolo(void* lib, const char* nome) {
  void* p = dlsym(lib, nome);
  EXPECT_NE(p, nullptr) << nome;
  return reinterpret_cast<F>(p);
}

TEST(InterfaceC, TodasAsFuncoesPeloDlopen) {
  quorvelt::fakes::DirTemp dir;
  // Devices chosen so that nothing physical is needed: no tip-slip device, no check device,
  // no card type.
  quorvelt::fakes::GravaArquivo(dir / "q.ini",
                                "[Salao]\nFlaCaixinha=S\n[Impressora]\nCaixinha=2\nCheque=7\n"
                                "[ImpCart]\nTipo=4\n");
  setenv("QUORVELT_CONFIG", (dir / "q.ini").c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  void* lib = dlopen(QUORVELT_BUILD_DIR "/libquorvelt.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto cria = Simbolo<ModPrintC* (*)()>(lib, "ModPrint_Cria");
  auto destroi = Simbolo<void (*)(ModPrintC*)>(lib, "ModPrint_Destroi");
  auto ativo = Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mActive");
  auto parametro = Simbolo<int32_t (*)(ModPrintC*)>(lib, "ModPrint_AbreParametro");
  auto caixinha = Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mSubImpCaixinha");
  auto inicia = Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mSubImpCaixinha_inicia");
  auto imprime =
      Simbolo<int16_t (*)(ModPrintC*, const char*, const char*, const char*, const char*)>(
          lib, "ModPrint_mSubImpCaixinha_print");
  auto finaliza = Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mSubImpCaixinha_finaliza");
  auto carteirinha = Simbolo<int16_t (*)(ModPrintC*, const char*, const char*)>(
      lib, "ModPrint_mSubImprimeCarteirinha");
  auto cheque =
      Simbolo<int16_t (*)(ModPrintC*, const char*, const char*, const char*, const char*)>(
          lib, "ModPrint_mSubImprimeCheque");
  auto ultimoErro = Simbolo<const char* (*)()>(lib, "ModPrint_UltimoErro");
  ASSERT_TRUE(cria && destroi && ativo && parametro && caixinha && inicia && imprime && finaliza &&
              carteirinha && cheque && ultimoErro);

  ModPrintC* c = cria();
  ASSERT_NE(c, nullptr) << ultimoErro();
  EXPECT_EQ(ativo(c), -1);
  EXPECT_EQ(caixinha(c), -1);
  EXPECT_EQ(inicia(c), 0) << "no tip-slip device: the batch does not begin";
  EXPECT_EQ(imprime(c, "Salão", "001", "10.5", "Ana"), -1);
  EXPECT_EQ(imprime(c, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(finaliza(c), -1);
  EXPECT_EQ(carteirinha(c, "123", "Ana"), -1);
  EXPECT_EQ(cheque(c, "100", "20250105", "1", "Salão"), -1);
  EXPECT_NE(parametro(c), 0) << "no display: the dialog cannot open";
  EXPECT_STRNE(ultimoErro(), "");
  EXPECT_EQ(ativo(nullptr), 0);
  destroi(c);
  dlclose(lib);
  unsetenv("QUORVELT_CONFIG");
}

}  // namespace
