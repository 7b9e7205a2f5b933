/* Times two commands side by side: pair RUNS PROG_A [ARG]... -- PROG_B
 * [ARG]... Each round runs both, in alternating order, with standard input
 * and standard output on /dev/null. Prints the median wall time of each and
 * their ratio A/B. The first two rounds warm the caches and are not counted.
 * PAIR_LABELS="A B" names the two in the line printed (default: dirvex cat).
 */
#include <stdlib.h>
#include <string.h>

#include "timing.h"

int main(int argc, char** argv) {
  int split = 0;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) split = i;
  }
  if (argc < 5 || split < 3 || split == argc - 1) {
    fprintf(stderr, "usage: pair RUNS PROG_A [ARG]... -- PROG_B [ARG]...\n");
    return 2;
  }
  int runs = atoi(argv[1]);
  if (runs < 1) return 2;
  argv[split] = NULL;
  struct Command a = {argv + 2, NULL}, b = {argv + split + 1, NULL};
  double ma, mb;
  timePair(runs, "/dev/null", a, b, &ma, &mb);
  char labelA[32] = "dirvex", labelB[32] = "cat";
  const char* labels = getenv("PAIR_LABELS");
  if (labels != NULL && sscanf(labels, "%31s %31s", labelA, labelB) != 2) return 2;
  printf("  %s %8.2f ms   %s %8.2f ms   ratio %.2f   (median of %d runs each)\n", labelA, ma,
         labelB, mb, ma / mb, runs);
  return 0;
}
