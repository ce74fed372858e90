/* Preloaded into the command line by the signal fault tests: the folder printer's link of a
 * finished hidden temporary to its number stops for good, after writing the temporary's path
 * to the file named by QUORVELT_AVISO_NO_LINK. The test then kills the program right there,
 * with its temporary on the disk. With QUORVELT_AVISO_NA_CRIACAO instead, it stops the same
 * way right after the hidden temporary was created, before a byte of it was written. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void AvisaEPara(const char* variavel, const char* caminho) {
  const char* aviso = getenv(variavel);
  const int fd = open(aviso, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, caminho, strlen(caminho));
    close(fd);
  }
  for (;;) pause();
}

static int Temporario(const char* caminho) {
  return getenv("QUORVELT_AVISO_NA_CRIACAO") && strstr(caminho, "/.documento.");
}

__attribute__((visibility("default"))) int link(const char* de, const char* para) {
  static int (*real)(const char*, const char*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "link");
  if (getenv("QUORVELT_AVISO_NO_LINK") && strstr(de, "/.documento."))
    AvisaEPara("QUORVELT_AVISO_NO_LINK", de);
  return real(de, para);
}

__attribute__((visibility("default"))) int mkstemp(char* modelo) {
  static int (*real)(char*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "mkstemp");
  const int fd = real(modelo);
  if (fd >= 0 && Temporario(modelo)) AvisaEPara("QUORVELT_AVISO_NA_CRIACAO", modelo);
  return fd;
}

#define ABRE(nome)                                                                         \
  __attribute__((visibility("default"))) int nome(const char* caminho, int modos, ...) {   \
    static int (*real)(const char*, int, ...);                                             \
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, #nome);                                   \
    mode_t modo = 0;                                                                       \
    if (modos & (O_CREAT | __O_TMPFILE)) {                                                 \
      va_list a;                                                                           \
      va_start(a, modos);                                                                  \
      modo = (mode_t)va_arg(a, int);                                                       \
      va_end(a);                                                                           \
    }                                                                                      \
    const int fd = real(caminho, modos, modo);                                             \
    if (fd >= 0 && (modos & O_CREAT) && Temporario(caminho))                               \
      AvisaEPara("QUORVELT_AVISO_NA_CRIACAO", caminho);                                    \
    return fd;                                                                             \
  }

ABRE(open)
ABRE(open64)
