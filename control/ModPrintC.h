/* The control's eight methods for hosts in other languages. Texts are UTF-8; Boolean results
 * are those of the automation world: True is all bits set (-1 as a 16-bit integer), False is 0. */
#ifndef QUORVELT_MODPRINT_C_H
#define QUORVELT_MODPRINT_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ModPrintC ModPrintC;

#define MODPRINT_TRUE (-1)
#define MODPRINT_FALSE 0

/* Creates a control (its start-up runs); NULL when the start-up could not run, with the reason
 * in ModPrint_UltimoErro. */
ModPrintC* ModPrint_Cria(void);
void ModPrint_Destroi(ModPrintC* controle);

int16_t ModPrint_mActive(ModPrintC* controle);
/* 0 when the dialog was shown and closed; otherwise the failure's number (see
 * ModPrint_UltimoErro for its text). */
int32_t ModPrint_AbreParametro(ModPrintC* controle);
int16_t ModPrint_mSubImpCaixinha(ModPrintC* controle);
int16_t ModPrint_mSubImpCaixinha_inicia(ModPrintC* controle);
int16_t ModPrint_mSubImpCaixinha_print(ModPrintC* controle, const char* vNomeSalao,
                                       const char* vCodDempio, const char* vValor,
                                       const char* vProf);
int16_t ModPrint_mSubImpCaixinha_finaliza(ModPrintC* controle);
int16_t ModPrint_mSubImprimeCarteirinha(ModPrintC* controle, const char* vCodigo,
                                        const char* vNome);
int16_t ModPrint_mSubImprimeCheque(ModPrintC* controle, const char* vValor, const char* vtxtData,
                                   const char* vNumCheque, const char* gRazaoSocSalao);

/* The text of the last failure on this thread (UTF-8; empty when none). */
const char* ModPrint_UltimoErro(void);

#ifdef __cplusplus
}
#endif

#endif
