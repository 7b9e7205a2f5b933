/* Writes a Qmodem dialing directory for the benchmark: make_qmodem COUNT FILE.
 * Every entry is in use and has a password; entry i has companion number i.
 *
 * Record layout (118 bytes, integers little-endian, texts length-prefixed):
 *   offset  0  name, 28 bytes      offset 52  data bits, int16
 *   offset 30  phone, 20 bytes     offset 54  stop bits, int16
 *   offset 56  parity letter       offset 85  protocol letter
 *   offset 87  password, 15 bytes  offset 107 companion number, int16
 *   offset 111 baud rate, int32
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRecordSize = 118 };

static void putText(unsigned char* field, const char* text) {
  size_t n = strlen(text);
  field[0] = (unsigned char)n;
  memcpy(field + 1, text, n);
}

static void putLe(unsigned char* field, unsigned long value, int bytes) {
  for (int i = 0; i < bytes; ++i) field[i] = (unsigned char)(value >> (8 * i));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_qmodem COUNT FILE\n");
    return 2;
  }
  long count = strtol(argv[1], NULL, 10);
  FILE* out = fopen(argv[2], "wb");
  if (count < 0 || count > 32767 || !out) {
    fprintf(stderr, "make_qmodem: bad count or file\n");
    return 2;
  }
  for (long i = 1; i <= count; ++i) {
    unsigned char r[kRecordSize] = {0};
    char text[32];
    snprintf(text, sizeof text, "Board number %ld", i);
    putText(r + 0, text);
    snprintf(text, sizeof text, "555-%05ld", i);
    putText(r + 30, text);
    putLe(r + 52, 8, 2);
    putLe(r + 54, 1, 2);
    r[56] = 'N';
    r[85] = 'Z';
    snprintf(text, sizeof text, "pw%ld", i);
    putText(r + 87, text);
    putLe(r + 107, (unsigned long)i, 2);
    putLe(r + 111, 2400, 4);
    fwrite(r, 1, sizeof r, out);
  }
  return fclose(out) == 0 ? 0 : 1;
}
