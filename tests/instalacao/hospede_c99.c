/* A C host built against the installed component through pkg-config. */
#include <quorvelt/ModPrintC.h>
#include <stddef.h>

int main(void) {
  return ModPrint_UltimoErro() != NULL ? 0 : 1;
}
