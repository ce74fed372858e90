#include <quorvelt/ModPrintC.h>

#include <exception>
#include <string>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

struct ModPrintC {
  quorvelt::ModPrint controle;
};

namespace {

using namespace quorvelt;

int16_t Booleano(bool b) {
  return static_cast<int16_t>(b ? MODPRINT_TRUE : MODPRINT_FALSE);
}
std::string Texto(const char* s) {
  return s ? std::string(s) : std::string();
}

// A NULL control answers False, with the reason, instead of crashing the host.
bool Existe(const ModPrintC* c) {
  if (c) return true;
  erro::Limpa();
  erro::Anota(erro::kControleNulo, erro::Mensagem(erro::kControleNulo));
  return false;
}

// The host's C functions behind the operator of this thread's controls.
class OperadorC : public OperadorHost {
 public:
  ModPrintOperador funcoes{};
  void Mensagem(const std::string& texto, bool exclamacao) override {
    funcoes.mensagem(funcoes.contexto, texto.c_str(), exclamacao ? 1 : 0);
  }
  bool Pergunta(const std::string& texto) override {
    return funcoes.pergunta(funcoes.contexto, texto.c_str()) != 0;
  }
};

thread_local OperadorC gOperadorC;

}  // namespace

extern "C" {

void ModPrint_DefineOperador(const ModPrintOperador* operador) {
  erro::Limpa();
  if (!operador) {
    DefineOperador(nullptr);
    return;
  }
  if (!operador->mensagem || !operador->pergunta) {
    erro::Anota(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido) +
                                          ": o operador precisa das funções mensagem e pergunta");
    return;
  }
  gOperadorC.funcoes = *operador;
  DefineOperador(&gOperadorC);
}

const char* ModPrint_Versao(void) {
  return Versao();
}

ModPrintC* ModPrint_Cria(void) {
  try {
    return new ModPrintC{};
  } catch (...) {
    // The start-up's own failure, or one before it (no memory). The reason is left alone until
    // then: a creation refused inside a box keeps the outer call's reason for its return.
    erro::AnotaExcecao();
  }
  return nullptr;
}

void ModPrint_Destroi(ModPrintC* controle) {
  delete controle;
}

int16_t ModPrint_mActive(ModPrintC* c) {
  return Booleano(Existe(c) && c->controle.mActive());
}

int32_t ModPrint_AbreParametro(ModPrintC* c) {
  if (!Existe(c)) return erro::kControleNulo;
  try {
    c->controle.AbreParametro();
    return 0;
  } catch (...) {
    // The control noted the reason.
  }
  const int numero = erro::Ultimo().numero;
  return numero != 0 ? numero : -1;
}

int16_t ModPrint_mSubImpCaixinha(ModPrintC* c) {
  return Booleano(Existe(c) && c->controle.mSubImpCaixinha());
}

int16_t ModPrint_mSubImpCaixinha_inicia(ModPrintC* c) {
  return Booleano(Existe(c) && c->controle.mSubImpCaixinha_inicia());
}

int16_t ModPrint_mSubImpCaixinha_print(ModPrintC* c, const char* vNomeSalao, const char* vCodDempio,
                                       const char* vValor, const char* vProf) {
  return Booleano(Existe(c) &&
                  c->controle.mSubImpCaixinha_print(Texto(vNomeSalao), Texto(vCodDempio),
                                                    Texto(vValor), Texto(vProf)));
}

int16_t ModPrint_mSubImpCaixinha_finaliza(ModPrintC* c) {
  return Booleano(Existe(c) && c->controle.mSubImpCaixinha_finaliza());
}

int16_t ModPrint_mSubImprimeCarteirinha(ModPrintC* c, const char* vCodigo, const char* vNome) {
  return Booleano(Existe(c) && c->controle.mSubImprimeCarteirinha(Texto(vCodigo), Texto(vNome)));
}

int16_t ModPrint_mSubImprimeCheque(ModPrintC* c, const char* vValor, const char* vtxtData,
                                   const char* vNumCheque, const char* gRazaoSocSalao) {
  return Booleano(Existe(c) &&
                  c->controle.mSubImprimeCheque(Texto(vValor), Texto(vtxtData), Texto(vNumCheque),
                                                Texto(gRazaoSocSalao)));
}

int16_t ModPrint_DefineChave(ModPrintC* c, const char* chave) {
  return Booleano(Existe(c) && c->controle.DefineChave(Texto(chave)));
}

const char* ModPrint_UltimoErro(void) {
  // Cleaned once per reason, so the pointer stays valid until the next call on this thread.
  thread_local std::string bruto, limpo;
  const std::string& texto = erro::Ultimo().texto;
  if (texto != bruto) {
    bruto = texto;
    limpo = utf8::Valido(utf8::SemControles(texto));
  }
  return limpo.c_str();
}

int32_t ModPrint_UltimoErroNumero(void) {
  return erro::Ultimo().numero;
}

}  // extern "C"
