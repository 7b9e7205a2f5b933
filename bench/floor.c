/* The floor for the benchmark: only the system work a conversion run cannot
 * avoid, done the cheapest way. One read of QMODEM.FON, one failed open per
 * entry's companion file, one write of all PMcomm records and the closing
 * record, one write of the list, an fsync of each written file. The bytes
 * are roughly the right ones (names copied, sizes alike); they are not
 * meant to be exact.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kIn = 118, kOut = 122 };

int main(void) {
  int in = open("QMODEM.FON", O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return 1;
  size_t count = (size_t)st.st_size / kIn;
  unsigned char* q = malloc(count * kIn + 1);
  unsigned char* p = calloc(count + 1, kOut);
  char* list = malloc(count * 64 + 256);
  if (!q || !p || !list) return 1;
  if (read(in, q, count * kIn) != (ssize_t)(count * kIn)) return 1;
  close(in);

  size_t listSize = (size_t)sprintf(list, "QMODEM.FON password list... \r\n");
  memset(list + listSize, '=', 78);
  listSize += 78;
  memcpy(list + listSize, "\r\n", 2);
  listSize += 2;

  for (size_t i = 0; i < count; ++i) {
    const unsigned char* e = q + i * kIn;
    if (e[0] == 0) continue;
    char name[16];
    int number = (int16_t)(e[107] | e[108] << 8);
    snprintf(name, sizeof name, "QMODEM.%d", number);
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    size_t nameLength = e[0] > 27 ? 27 : e[0];
    memcpy(p + i * kOut, e + 1, nameLength > 20 ? 20 : nameLength);
    memcpy(list + listSize, e + 1, nameLength);
    listSize += nameLength;
    memset(list + listSize, '.', 30 - nameLength);
    listSize += 30 - nameLength;
    size_t pwLength = e[87] > 14 ? 14 : e[87];
    memcpy(list + listSize, e + 88, pwLength);
    listSize += pwLength;
    memcpy(list + listSize, "\r\n", 2);
    listSize += 2;
  }

  int pm = open("PMCOMM.FON", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  int ls = open("PASWORDS.LST", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (pm < 0 || ls < 0) return 1;
  if (pwrite(pm, p, (count + 1) * kOut, 0) != (ssize_t)((count + 1) * kOut)) return 1;
  if (write(ls, list, listSize) != (ssize_t)listSize) return 1;
  if (fsync(ls) != 0 || fsync(pm) != 0) return 1;
  close(ls);
  close(pm);
  return 0;
}
