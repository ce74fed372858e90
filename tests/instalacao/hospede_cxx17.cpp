// A C++17 host built against the installed component, through pkg-config and the CMake package.
#include <quorvelt/ModPrint.h>
#include <quorvelt/ModPrintC.h>

// Links the class without running its start-up (that needs an operator to answer).
int main(int argc, char**) {
  if (argc > 99) {
    quorvelt::ModPrint impressao;
    return impressao.mActive() ? 0 : 1;
  }
  return ModPrint_UltimoErro() != nullptr ? 0 : 1;
}
