/* A host that loads the library by a relative path and later changes its working directory:
 *   hospede_relativo PASTA_DA_BIBLIOTECA PASTA_DEPOIS
 * runs in PASTA_DA_BIBLIOTECA, maps ./libquorvelt.so.1, moves to PASTA_DEPOIS and prints a check
 * page (the first page maps the gui module). Prints the check's result and the reason's number
 * and text on stdout, one a line; exit status 0 when the check answered True. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

typedef void* (*Cria)(void);
typedef void (*Destroi)(void*);
typedef int16_t (*Cheque)(void*, const char*, const char*, const char*, const char*);
typedef const char* (*Texto)(void);
typedef int32_t (*Numero)(void);

int main(int argc, char** argv) {
  if (argc != 3 || chdir(argv[1]) != 0) return 3;
  void* lib = dlopen("./libquorvelt.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  if (chdir(argv[2]) != 0) return 3;
  /* The POSIX way to take a function from dlsym. */
  Cria cria;
  Destroi destroi;
  Cheque cheque;
  Texto motivo;
  Numero numero;
  *(void**)&cria = dlsym(lib, "ModPrint_Cria");
  *(void**)&destroi = dlsym(lib, "ModPrint_Destroi");
  *(void**)&cheque = dlsym(lib, "ModPrint_mSubImprimeCheque");
  *(void**)&motivo = dlsym(lib, "ModPrint_UltimoErro");
  *(void**)&numero = dlsym(lib, "ModPrint_UltimoErroNumero");
  if (!cria || !destroi || !cheque || !motivo || !numero) return 3;
  void* c = cria();
  if (!c) {
    printf("sem controle\n%d\n%s\n", (int)numero(), motivo());
    return 3;
  }
  const int16_t r = cheque(c, "100", "20270105", "7", "SALAO");
  printf("%d\n%d\n%s\n", (int)r, (int)numero(), motivo());
  destroi(c);
  return r == -1 ? 0 : 1;
}
