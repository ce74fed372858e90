/* Preloaded into the command line by the signal fault tests: the folder printer's link of a
 * finished hidden temporary to its number stops for good, after writing the temporary's path
 * to the file named by QUORVELT_AVISO_NO_LINK. The test then kills the program right there,
 * with its temporary on the disk. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((visibility("default"))) int link(const char* de, const char* para) {
  static int (*real)(const char*, const char*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "link");
  const char* aviso = getenv("QUORVELT_AVISO_NO_LINK");
  if (aviso && strstr(de, "/.documento.")) {
    const int fd = open(aviso, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!write(fd, de, strlen(de));
      close(fd);
    }
    for (;;) pause();
  }
  return real(de, para);
}
