/* A host with no screen of its own (a service, a kiosk): it answers the component's boxes itself
 * and prints one check and one membership card. The devices and the settings are the
 * installation's (QUORVELT_CONFIG names the settings file when set).
 *
 *   cc impressao.c $(pkg-config --cflags --libs quorvelt) -o impressao
 *   ./impressao [sim|nao]      (the answer to the start-up question; "sim" by default) */
#include <quorvelt/ModPrintC.h>
#include <stdio.h>
#include <string.h>

/* What the host shows its user instead of message boxes: here, lines on stdout. */
struct Balcao {
  int resposta; /* the answer to every Yes/No question */
  int caixas;   /* boxes shown */
};

static void Mensagem(void* contexto, const char* texto, int exclamacao) {
  struct Balcao* b = (struct Balcao*)contexto;
  ++b->caixas;
  printf("%s %s\n", exclamacao ? "[!]" : "[OK]", texto);
}

static int Pergunta(void* contexto, const char* texto) {
  struct Balcao* b = (struct Balcao*)contexto;
  ++b->caixas;
  printf("[?] %s -> %s\n", texto, b->resposta ? "Sim" : "Não");
  return b->resposta;
}

/* A call that printed nothing says why, whatever it returned. */
static int Confere(const char* metodo, int16_t resultado) {
  if (ModPrint_UltimoErroNumero() != 0)
    printf("%s: %s (erro %d)\n", metodo, ModPrint_UltimoErro(), (int)ModPrint_UltimoErroNumero());
  printf("%s: %s\n", metodo, resultado == MODPRINT_TRUE ? "True" : "False");
  return resultado == MODPRINT_TRUE;
}

int main(int argc, char** argv) {
  struct Balcao balcao = {1, 0};
  ModPrintOperador operador;
  ModPrintC* controle;
  int ok;
  if (argc > 1) balcao.resposta = strcmp(argv[1], "nao") != 0;
  operador.contexto = &balcao;
  operador.mensagem = Mensagem;
  operador.pergunta = Pergunta;
  ModPrint_DefineOperador(&operador);
  printf("Quorvelt %s\n", ModPrint_Versao());

  controle = ModPrint_Cria();
  if (!controle) {
    printf("ModPrint_Cria: %s (erro %d)\n", ModPrint_UltimoErro(),
           (int)ModPrint_UltimoErroNumero());
    return 1;
  }
  ok = Confere("mSubImprimeCheque", ModPrint_mSubImprimeCheque(controle, "1234.56", "20991231",
                                                               "000123", "SALÃO BELA VISTA LTDA"));
  ok = Confere("mSubImprimeCarteirinha",
               ModPrint_mSubImprimeCarteirinha(controle, "0012345", "Ana Maria")) &&
       ok;
  ModPrint_Destroi(controle);
  ModPrint_DefineOperador(NULL);
  printf("caixas: %d\n", balcao.caixas);
  return ok ? 0 : 1;
}
