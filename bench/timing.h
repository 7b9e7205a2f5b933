/* Wall times of whole program runs, for the benchmarks' timing programs. */
#ifndef DIRVEX_BENCH_TIMING_H_
#define DIRVEX_BENCH_TIMING_H_

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Runs argv (argv[0] a path, the vector ended by NULL) with standard input
 * from `input`, standard output on /dev/null, in `dir` unless it is NULL;
 * returns its wall time in milliseconds. A run that fails ends the program. */
static double timeRun(char* const* argv, const char* input, const char* dir) {
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input, O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || (dir != NULL && chdir(dir) != 0)) _exit(127);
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
    fprintf(stderr, "bench: %s failed\n", argv[0]);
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

/* One program of a pair: its arguments and where it runs (NULL: here). */
struct Command {
  char* const* argv;
  const char* dir;
};

/* Runs a and b `runs` times each, in alternating order, with standard input
 * from `input`, and stores their median wall times. The first two rounds
 * warm the caches and are not counted. */
static void timePair(int runs, const char* input, struct Command a, struct Command b,
                     double* medianA, double* medianB) {
  double* ta = malloc(sizeof(double) * (size_t)runs);
  double* tb = malloc(sizeof(double) * (size_t)runs);
  if (ta == NULL || tb == NULL) exit(1);
  for (int i = -2; i < runs; ++i) {
    double x, y;
    if (i % 2 == 0) {
      x = timeRun(a.argv, input, a.dir);
      y = timeRun(b.argv, input, b.dir);
    } else {
      y = timeRun(b.argv, input, b.dir);
      x = timeRun(a.argv, input, a.dir);
    }
    if (i >= 0) {
      ta[i] = x;
      tb[i] = y;
    }
  }
  *medianA = median(ta, runs);
  *medianB = median(tb, runs);
  free(ta);
  free(tb);
}

#endif /* DIRVEX_BENCH_TIMING_H_ */
