/* Times two commands side by side: pair RUNS PROG_A [ARG]... -- PROG_B
 * [ARG]... Each round runs both, in alternating order, with standard input
 * and standard output on /dev/null. Prints the median wall time of each and
 * their ratio A/B. The first two rounds warm the caches and are not counted.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double runOnce(char** argv) {
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fprintf(stderr, "pair: %s failed\n", argv[0]);
    exit(1);
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  return (double)(t1.tv_sec - t0.tv_sec) * 1e3 + (double)(t1.tv_nsec - t0.tv_nsec) / 1e6;
}

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, byValue);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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
  char** a_argv = argv + 2;
  char** b_argv = argv + split + 1;
  double* a = malloc(sizeof(double) * (size_t)runs);
  double* b = malloc(sizeof(double) * (size_t)runs);
  if (a == NULL || b == NULL) return 1;
  for (int i = -2; i < runs; ++i) {
    double ta, tb;
    if (i % 2 == 0) {
      ta = runOnce(a_argv);
      tb = runOnce(b_argv);
    } else {
      tb = runOnce(b_argv);
      ta = runOnce(a_argv);
    }
    if (i >= 0) {
      a[i] = ta;
      b[i] = tb;
    }
  }
  double ma = median(a, runs), mb = median(b, runs);
  printf("  dirvex %8.2f ms   cat %8.2f ms   ratio %.2f   (median of %d runs each)\n", ma, mb,
         ma / mb, runs);
  free(a);
  free(b);
  return 0;
}
