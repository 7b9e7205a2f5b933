/* Times two programs side by side: interleave RUNS INPUT DIR_A PROG_A DIR_B
 * PROG_B. Each round runs both, in alternating order, each in its own
 * directory with INPUT as standard input and standard output on /dev/null.
 * Prints the median wall time of each and their ratio A/B. The first two
 * rounds warm the caches and are not counted.
 */
#include "timing.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: interleave RUNS INPUT DIR_A PROG_A DIR_B PROG_B\n");
    return 2;
  }
  int runs = atoi(argv[1]);
  if (runs < 1) return 2;
  char* argvA[] = {argv[4], NULL};
  char* argvB[] = {argv[6], NULL};
  struct Command a = {argvA, argv[3]}, b = {argvB, argv[5]};
  double ma, mb;
  timePair(runs, argv[2], a, b, &ma, &mb);
  printf("  dirvex %8.2f ms   floor %8.2f ms   ratio %.2f   (median of %d runs each)\n", ma, mb,
         ma / mb, runs);
  return 0;
}
