// The C interface as a host in another language reaches it: the shared library loaded with
// dlopen and every function called through its symbol.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <quorvelt/ModPrintC.h>
#include "tests/fakes/Processo.h"

namespace {

template <class F>
F Simbolo(void* lib, const char* nome) {
  void* p = dlsym(lib, nome);
  EXPECT_NE(p, nullptr) << nome;
  return reinterpret_cast<F>(p);
}

// The shared library as a host in another language loads it: dlopen, and every function of
// the C interface by its symbol.
struct InterfaceC {
  void* lib = dlopen(QUORVELT_BUILD_DIR "/libquorvelt.so", RTLD_NOW | RTLD_LOCAL);
  std::string erro = lib ? "" : dlerror();  // taken before a failed lookup overwrites it
  ModPrintC* (*cria)() = Simbolo<ModPrintC* (*)()>(lib, "ModPrint_Cria");
  void (*destroi)(ModPrintC*) = Simbolo<void (*)(ModPrintC*)>(lib, "ModPrint_Destroi");
  void (*operador)(const ModPrintOperador*) =
      Simbolo<void (*)(const ModPrintOperador*)>(lib, "ModPrint_DefineOperador");
  int16_t (*ativo)(ModPrintC*) = Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mActive");
  int32_t (*parametro)(ModPrintC*) = Simbolo<int32_t (*)(ModPrintC*)>(lib,
                                                                      "ModPrint_AbreParametro");
  int16_t (*caixinha)(ModPrintC*) = Simbolo<int16_t (*)(ModPrintC*)>(lib,
                                                                     "ModPrint_mSubImpCaixinha");
  int16_t (*inicia)(ModPrintC*) =
      Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mSubImpCaixinha_inicia");
  int16_t (*imprime)(ModPrintC*, const char*, const char*, const char*, const char*) =
      Simbolo<int16_t (*)(ModPrintC*, const char*, const char*, const char*, const char*)>(
          lib, "ModPrint_mSubImpCaixinha_print");
  int16_t (*finaliza)(ModPrintC*) =
      Simbolo<int16_t (*)(ModPrintC*)>(lib, "ModPrint_mSubImpCaixinha_finaliza");
  int16_t (*carteirinha)(ModPrintC*, const char*, const char*) =
      Simbolo<int16_t (*)(ModPrintC*, const char*, const char*)>(lib,
                                                                 "ModPrint_mSubImprimeCarteirinha");
  int16_t (*cheque)(ModPrintC*, const char*, const char*, const char*, const char*) =
      Simbolo<int16_t (*)(ModPrintC*, const char*, const char*, const char*, const char*)>(
          lib, "ModPrint_mSubImprimeCheque");
  const char* (*ultimoErro)() = Simbolo<const char* (*)()>(lib, "ModPrint_UltimoErro");
  int32_t (*ultimoNumero)() = Simbolo<int32_t (*)()>(lib, "ModPrint_UltimoErroNumero");
  const char* (*versao)() = Simbolo<const char* (*)()>(lib, "ModPrint_Versao");
  ~InterfaceC() {
    if (lib) dlclose(lib);
  }
};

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

  InterfaceC f;
  ASSERT_NE(f.lib, nullptr) << f.erro;
  ASSERT_TRUE(f.cria && f.destroi && f.ativo && f.parametro && f.caixinha && f.inicia &&
              f.imprime && f.finaliza && f.carteirinha && f.cheque && f.ultimoErro);

  ModPrintC* c = f.cria();
  ASSERT_NE(c, nullptr) << f.ultimoErro();
  EXPECT_EQ(f.ativo(c), -1);
  EXPECT_EQ(f.caixinha(c), -1);
  EXPECT_EQ(f.inicia(c), 0) << "no tip-slip device: the batch does not begin";
  EXPECT_EQ(f.imprime(c, "Salão", "001", "10.5", "Ana"), -1);
  EXPECT_EQ(f.imprime(c, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(f.finaliza(c), -1);
  EXPECT_EQ(f.carteirinha(c, "123", "Ana"), -1);
  EXPECT_EQ(f.cheque(c, "100", "20250105", "1", "Salão"), -1);
  EXPECT_NE(f.parametro(c), 0) << "no display: the dialog cannot open";
  EXPECT_STRNE(f.ultimoErro(), "");
  EXPECT_EQ(f.ativo(nullptr), 0);
  f.destroi(c);
  unsetenv("QUORVELT_CONFIG");
}

TEST(InterfaceC, ControleNuloDaFalsoComMotivo) {
  InterfaceC c;
  ASSERT_NE(c.lib, nullptr) << c.erro;
  const std::vector<std::pair<const char*, std::function<int32_t()>>> chamadas{
      {"mActive", [&] { return c.ativo(nullptr); }},
      {"mSubImpCaixinha", [&] { return c.caixinha(nullptr); }},
      {"_inicia", [&] { return c.inicia(nullptr); }},
      {"_print", [&] { return c.imprime(nullptr, "a", "b", "1", "d"); }},
      {"_finaliza", [&] { return c.finaliza(nullptr); }},
      {"carteirinha", [&] { return c.carteirinha(nullptr, "1", "a"); }},
      {"cheque", [&] { return c.cheque(nullptr, "1", "20250101", "1", "a"); }},
  };
  for (const auto& [nome, chama] : chamadas) {
    EXPECT_EQ(chama(), MODPRINT_FALSE) << nome;
    EXPECT_EQ(c.ultimoNumero(), 30008) << nome;
    EXPECT_STREQ(c.ultimoErro(), "Controle nulo: crie o controle com ModPrint_Cria") << nome;
  }
  EXPECT_EQ(c.parametro(nullptr), 30008);
  c.destroi(nullptr);
  EXPECT_STREQ(c.versao(), "1.1.0");
}

// NULL texts, bytes that are no UTF-8 and texts of 10 MB: each call answers, and a False tells
// why. The operator is the host's, so nothing waits on a console.
TEST(InterfaceC, TextosRuinsDaoFalsoOuImprimem) {
  quorvelt::fakes::DirTemp dir;
  const std::string imp = dir / "impressoras";
  std::filesystem::create_directories(imp + "/Etiquetas");
  std::filesystem::create_directories(imp + "/ImpChq");
  quorvelt::fakes::GravaArquivo(imp + "/Etiquetas/raw", "");
  quorvelt::fakes::GravaArquivo(imp + "/default", "Etiquetas\n");
  quorvelt::fakes::GravaArquivo(dir / "q.ini",
                                "[Salao]\nFlaCaixinha=S\n[Sistema]\nImpressoras=" + imp +
                                    "\n[ImpCart]\nTipo=0\n[Impressora]\nCaixinha=0\n");
  setenv("QUORVELT_CONFIG", (dir / "q.ini").c_str(), 1);
  InterfaceC c;
  ASSERT_NE(c.lib, nullptr) << c.erro;
  std::size_t maior = 0;  // the longest text the host was shown
  const ModPrintOperador operador{&maior,
                                  [](void* m, const char* t, int) {
                                    *static_cast<std::size_t*>(m) =
                                        std::max(*static_cast<std::size_t*>(m), std::strlen(t));
                                  },
                                  [](void*, const char*) { return 1; }};
  c.operador(&operador);
  ModPrintC* m = c.cria();
  ASSERT_NE(m, nullptr) << c.ultimoErro();

  const std::string k10M(10 << 20, 'x');
  const char* invalido = "\xFF\xFE\xC3 Ana \xED\xA0\x80";
  struct Caso {
    const char* nome;
    std::function<int16_t()> chama;
    int16_t resultado;
    int32_t numero;
  };
  const std::vector<Caso> casos{
      {"CartaoNulo", [&] { return c.carteirinha(m, nullptr, nullptr); }, MODPRINT_TRUE, 0},
      {"CartaoInvalido", [&] { return c.carteirinha(m, invalido, invalido); }, MODPRINT_TRUE, 0},
      {"Cartao10MB", [&] { return c.carteirinha(m, "12", k10M.c_str()); }, MODPRINT_TRUE, 0},
      {"CaixinhaNula", [&] { return c.imprime(m, nullptr, nullptr, nullptr, nullptr); },
       MODPRINT_TRUE, 0},
      {"Caixinha10MB", [&] { return c.imprime(m, k10M.c_str(), "1", "5", "Ana"); }, MODPRINT_FALSE,
       30007},
      // Bytes that are no number are no amount: that slip is refused, the others print.
      {"CaixinhaInvalida", [&] { return c.imprime(m, invalido, invalido, invalido, invalido); },
       MODPRINT_FALSE, 30021},
      {"CaixinhaInvalidaComValor", [&] { return c.imprime(m, invalido, invalido, "5", invalido); },
       MODPRINT_TRUE, 0},
      // The serial check with no port ever chosen: the hint where to choose it.
      {"ChequeSerial10MB",
       [&] { return c.cheque(m, "12.5", "20250101", k10M.c_str(), k10M.c_str()); }, MODPRINT_FALSE,
       8002},
      {"ChequeValorInvalido", [&] { return c.cheque(m, invalido, invalido, invalido, invalido); },
       MODPRINT_FALSE, 30021},
      // The locale's decimal comma: refused, where its prefix would have printed R$ 12,00.
      {"ChequeVirgulaDecimal", [&] { return c.cheque(m, "12,50", "20250101", "1", "Ana"); },
       MODPRINT_FALSE, 30021},
      {"ChequeSerialSemPorta", [&] { return c.cheque(m, "12.5", "20250101", "1", "Ana"); },
       MODPRINT_FALSE, 8002},
  };
  ASSERT_EQ(c.inicia(m), MODPRINT_TRUE);
  for (const Caso& caso : casos) {
    EXPECT_EQ(caso.chama(), caso.resultado) << caso.nome << ": " << c.ultimoErro();
    EXPECT_EQ(c.ultimoNumero(), caso.numero) << caso.nome << ": " << c.ultimoErro();
    EXPECT_EQ(std::string(c.ultimoErro()).empty(), caso.numero == 0) << caso.nome;
  }
  EXPECT_THAT(std::string(c.ultimoErro()),
              testing::HasSubstr("escolha a porta em \"Configuração\""));
  // The 10 MB name is on the label printer whole.
  EXPECT_GE(std::filesystem::file_size(imp + "/Etiquetas/0003.prn"), k10M.size());
  c.destroi(m);

  // The check's page: its number of 10 MB reaches the host's prompt whole.
  quorvelt::fakes::GravaArquivo(dir / "q.ini", "[Salao]\nFlaCaixinha=S\n[Sistema]\nImpressoras=" +
                                                   imp + "\n[Impressora]\nCheque=1\n");
  m = c.cria();
  ASSERT_NE(m, nullptr) << c.ultimoErro();
  EXPECT_EQ(c.cheque(m, "12.5", "20250101", k10M.c_str(), "Ana"), MODPRINT_TRUE) << c.ultimoErro();
  EXPECT_GE(maior, k10M.size());
  EXPECT_TRUE(std::filesystem::exists(imp + "/ImpChq/0001.pdf"));
  c.destroi(m);
  c.operador(nullptr);
  unsetenv("QUORVELT_CONFIG");
}

}  // namespace
