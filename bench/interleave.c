/* Times two programs side by side: interleave RUNS INPUT DIR_A PROG_A DIR_B
 * PROG_B. Each round runs both, in alternating order, each in its own
 * directory with INPUT as standard input and standard output on /dev/null.
 * Prints the median wall time of each and their ratio A/B. The first two
 * rounds warm the caches and are not counted.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double runOnce(const char* input, const char* dir, const char* prog) {
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input, O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(dir) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    execl(prog, prog, (char*)NULL);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    fprintf(stderr, "interleave: %s failed\n", prog);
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
  if (argc != 7) {
    fprintf(stderr, "usage: interleave RUNS INPUT DIR_A PROG_A DIR_B PROG_B\n");
    return 2;
  }
  int runs = atoi(argv[1]);
  if (runs < 1) return 2;
  double* a = malloc(sizeof(double) * (size_t)runs);
  double* b = malloc(sizeof(double) * (size_t)runs);
  for (int i = -2; i < runs; ++i) {
    double ta, tb;
    if (i % 2 == 0) {
      ta = runOnce(argv[2], argv[3], argv[4]);
      tb = runOnce(argv[2], argv[5], argv[6]);
    } else {
      tb = runOnce(argv[2], argv[5], argv[6]);
      ta = runOnce(argv[2], argv[3], argv[4]);
    }
    if (i >= 0) {
      a[i] = ta;
      b[i] = tb;
    }
  }
  double ma = median(a, runs), mb = median(b, runs);
  printf("  dirvex %8.2f ms   floor %8.2f ms   ratio %.2f   (median of %d runs each)\n", ma, mb,
         ma / mb, runs);
  return 0;
}
