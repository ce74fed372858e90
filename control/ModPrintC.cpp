#include "control/ModPrintC.h"

#include <exception>
#include <string>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

struct ModPrintC {
  quorvelt::ModPrint controle;
};

namespace {

thread_local std::string gUltimoErro;

int16_t Booleano(bool b) {
  return static_cast<int16_t>(b ? MODPRINT_TRUE : MODPRINT_FALSE);
}
// A control is used only on the thread that created it: elsewhere the call is refused and says
// why.
bool Aceita(ModPrintC* c) {
  if (!c) return false;
  if (c->controle.NaThreadDeCriacao()) return true;
  gUltimoErro = quorvelt::erro::Mensagem(quorvelt::erro::kOutraThread);
  return false;
}
std::string Texto(const char* s) {
  return s ? std::string(s) : std::string();
}

}  // namespace

extern "C" {

ModPrintC* ModPrint_Cria(void) {
  gUltimoErro.clear();
  try {
    return new ModPrintC{};
  } catch (const std::exception& e) {
    gUltimoErro = e.what();
  } catch (...) {
    gUltimoErro = "falha desconhecida";
  }
  return nullptr;
}

void ModPrint_Destroi(ModPrintC* controle) {
  delete controle;
}

int16_t ModPrint_mActive(ModPrintC* c) {
  return Booleano(Aceita(c) && c->controle.mActive());
}

int32_t ModPrint_AbreParametro(ModPrintC* c) {
  gUltimoErro.clear();
  if (!c) return -1;
  try {
    c->controle.AbreParametro();
    return 0;
  } catch (const quorvelt::Falha& f) {
    gUltimoErro = f.descricao();
    return f.numero() != 0 ? f.numero() : -1;
  } catch (const std::exception& e) {
    gUltimoErro = e.what();
  } catch (...) {
    gUltimoErro = "falha desconhecida";
  }
  return -1;
}

int16_t ModPrint_mSubImpCaixinha(ModPrintC* c) {
  return Booleano(Aceita(c) && c->controle.mSubImpCaixinha());
}

int16_t ModPrint_mSubImpCaixinha_inicia(ModPrintC* c) {
  return Booleano(Aceita(c) && c->controle.mSubImpCaixinha_inicia());
}

int16_t ModPrint_mSubImpCaixinha_print(ModPrintC* c, const char* vNomeSalao, const char* vCodDempio,
                                       const char* vValor, const char* vProf) {
  return Booleano(Aceita(c) &&
                  c->controle.mSubImpCaixinha_print(Texto(vNomeSalao), Texto(vCodDempio),
                                                    Texto(vValor), Texto(vProf)));
}

int16_t ModPrint_mSubImpCaixinha_finaliza(ModPrintC* c) {
  return Booleano(Aceita(c) && c->controle.mSubImpCaixinha_finaliza());
}

int16_t ModPrint_mSubImprimeCarteirinha(ModPrintC* c, const char* vCodigo, const char* vNome) {
  return Booleano(Aceita(c) && c->controle.mSubImprimeCarteirinha(Texto(vCodigo), Texto(vNome)));
}

int16_t ModPrint_mSubImprimeCheque(ModPrintC* c, const char* vValor, const char* vtxtData,
                                   const char* vNumCheque, const char* gRazaoSocSalao) {
  return Booleano(Aceita(c) &&
                  c->controle.mSubImprimeCheque(Texto(vValor), Texto(vtxtData), Texto(vNumCheque),
                                                Texto(gRazaoSocSalao)));
}

const char* ModPrint_UltimoErro(void) {
  return gUltimoErro.c_str();
}

}  // extern "C"
