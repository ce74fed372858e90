/* Preloaded into the command line by the signal fault tests: the ordinary putting back of the
 * serial line named by QUORVELT_LINHA_PARADA (the call that sets it to what the first reading
 * of it found) stops for good, before it takes effect, after writing "parada" to the file named
 * by QUORVELT_AVISO_NA_LINHA. The test then kills the program right there, with the line still
 * as the program set it. Any later call, the signal handler's included, goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static struct termios achada;
static int lida, parou;

/* Field by field: the padding of the structure is nobody's. */
static int Igual(const struct termios* a, const struct termios* b) {
  return a->c_iflag == b->c_iflag && a->c_oflag == b->c_oflag && a->c_cflag == b->c_cflag &&
         a->c_lflag == b->c_lflag && memcmp(a->c_cc, b->c_cc, sizeof a->c_cc) == 0 &&
         cfgetispeed(a) == cfgetispeed(b) && cfgetospeed(a) == cfgetospeed(b);
}

/* Whether `fd` is the watched device. */
static int NaLinha(int fd) {
  const char* caminho = getenv("QUORVELT_LINHA_PARADA");
  struct stat a, b;
  return caminho && fstat(fd, &a) == 0 && stat(caminho, &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

__attribute__((visibility("default"))) int tcgetattr(int fd, struct termios* t) {
  static int (*real)(int, struct termios*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "tcgetattr");
  const int r = real(fd, t);
  if (r == 0 && !lida && NaLinha(fd)) {
    achada = *t;
    lida = 1;
  }
  return r;
}

__attribute__((visibility("default"))) int tcsetattr(int fd, int quando, const struct termios* t) {
  static int (*real)(int, int, const struct termios*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "tcsetattr");
  if (lida && !parou && NaLinha(fd) && Igual(t, &achada)) {
    parou = 1;
    const char* aviso = getenv("QUORVELT_AVISO_NA_LINHA");
    if (aviso) {
      const int a = open(aviso, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (a >= 0) {
        (void)!write(a, "parada", 6);
        close(a);
      }
    }
    for (;;) pause();
  }
  return real(fd, quando, t);
}
