/* The control's eight methods for hosts in C and other languages. Texts are UTF-8; Boolean
 * results are those of the automation world: True is all bits set (-1 as a 16-bit integer),
 * False is 0. Every function may be called with NULL for a control or a text: a NULL control
 * gives False (or -1) and a reason, a NULL text counts as an empty one. */
#ifndef QUORVELT_MODPRINT_C_H
#define QUORVELT_MODPRINT_C_H

#include <stdint.h>

#include "Exporta.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ModPrintC ModPrintC;

/* The calls of a thread's controls run one at a time, and share its printer service. A call made
 * on that thread while another is in progress (from an operator function of that call, the
 * settings dialog, or the window events a serial send lets run) is refused: False (NULL from
 * ModPrint_Cria, the number from ModPrint_AbreParametro), with the reason and its number, 30015,
 * in ModPrint_UltimoErro; the call in progress goes on and answers with its own.
 * ModPrint_Destroi on the control whose call is in progress destroys it when that call returns;
 * the handle must not be used again. */

#define MODPRINT_TRUE (-1)
#define MODPRINT_FALSE 0

/* The operator as the host shows it: every box of the component goes to these functions instead
 * of the component's own message boxes or console. `texto` is UTF-8 and lives only during the
 * call. `mensagem` is an OK box (`exclamacao` nonzero for the exclamation icon); `pergunta` is a
 * Yes/No box and returns nonzero for Yes. */
typedef struct ModPrintOperador {
  void* contexto;
  void (*mensagem)(void* contexto, const char* texto, int exclamacao); /* an OK box */
  int (*pergunta)(void* contexto, const char* texto);                  /* Yes/No: nonzero = Yes */
} ModPrintOperador;

/* Sets the operator of this thread's controls (the structure is copied; the context must stay
 * valid while it is set). NULL: back to the default (message boxes with a display, the console
 * otherwise). A structure with a NULL function is refused: nothing changes and the reason is in
 * ModPrint_UltimoErro. */
QUORVELT_API void ModPrint_DefineOperador(const ModPrintOperador* operador);

/* The component's version, "MAJOR.MINOR.PATCH". */
QUORVELT_API const char* ModPrint_Versao(void);

/* Creates a control (its start-up runs, and may ask the operator whether tip slips are wanted);
 * NULL when the start-up could not run, with the reason in ModPrint_UltimoErro. */
QUORVELT_API ModPrintC* ModPrint_Cria(void);
QUORVELT_API void ModPrint_Destroi(ModPrintC* controle);

QUORVELT_API int16_t ModPrint_mActive(ModPrintC* controle);
/* 0 when the dialog was shown and closed; otherwise the failure's number (see
 * ModPrint_UltimoErro for its text). */
QUORVELT_API int32_t ModPrint_AbreParametro(ModPrintC* controle);
QUORVELT_API int16_t ModPrint_mSubImpCaixinha(ModPrintC* controle);
QUORVELT_API int16_t ModPrint_mSubImpCaixinha_inicia(ModPrintC* controle);
QUORVELT_API int16_t ModPrint_mSubImpCaixinha_print(ModPrintC* controle, const char* vNomeSalao,
                                                    const char* vCodDempio, const char* vValor,
                                                    const char* vProf);
QUORVELT_API int16_t ModPrint_mSubImpCaixinha_finaliza(ModPrintC* controle);
QUORVELT_API int16_t ModPrint_mSubImprimeCarteirinha(ModPrintC* controle, const char* vCodigo,
                                                     const char* vNome);
QUORVELT_API int16_t ModPrint_mSubImprimeCheque(ModPrintC* controle, const char* vValor,
                                                const char* vtxtData, const char* vNumCheque,
                                                const char* gRazaoSocSalao);

/* Gives the next document of this control (a check, a card, or the tip-slip batch ended next)
 * a key, so that it happens at most once among all the user's programs: a call whose key is
 * already in the journal of documents prints nothing again and answers as the first one did
 * (True, with the notice "Documento já impresso em ..." in ModPrint_UltimoErro, number 30017,
 * and to the operator functions); when the first may have come out, the operator is asked.
 * The key is used by that one document. Up to 200 bytes of UTF-8 without control characters;
 * NULL or "" clears it. False for a key that cannot be kept (reason 30018). */
QUORVELT_API int16_t ModPrint_DefineChave(ModPrintC* controle, const char* chave);

/* Why the last call on this thread printed nothing: its failure when it returned False (or
 * could not create a control or open the dialog), or the reason a True printed nothing (no
 * device for the chosen type, the printer "ImpChq" missing). Each call starts with no reason:
 * the text is empty and the number 0 after a call that printed what it was given. The text is
 * UTF-8 and stays valid until the next call on this thread. */
QUORVELT_API const char* ModPrint_UltimoErro(void);
QUORVELT_API int32_t ModPrint_UltimoErroNumero(void);

#ifdef __cplusplus
}
#endif

#endif
