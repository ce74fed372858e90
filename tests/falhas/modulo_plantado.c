/* A module someone left in a working directory, under the name of one of the library's: when
 * mapped, its constructor leaves the file named by QUORVELT_MARCA_PLANTADO. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void Plantado(void) {
  const char* marca = getenv("QUORVELT_MARCA_PLANTADO");
  if (!marca) return;
  int fd = open(marca, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}
