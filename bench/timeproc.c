/*
 * timeproc: runs one command and says what it cost.
 *
 *   timeproc RESULTFILE COMMAND [ARGS...]
 *
 * Writes one line to RESULTFILE:  rc wall_s user_s sys_s maxrss_kb
 * rc is the exit code, or 128 + the signal that ended the command; 127 when
 * it could not be started.
 *
 * The benchmark's runner is a Python process of some tens of megabytes. A
 * child forked from it carries that resident set until its exec, and the
 * kernel counts it in the child's peak, so the runner cannot measure peak
 * memory of its own children. This program is small: what it forks is
 * small, and the peak it reports is the command's own (and that of the
 * children the command waited for, such as the archivers the gateway runs).
 * The wall time is taken with the monotonic clock from just before the fork
 * to the return of wait4. Standard input, output and error are passed on
 * as they are (a pseudo-terminal, or the null device).
 *
 *   cc -O2 -o timeproc timeproc.c
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(struct timeval tv)
{
    return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: timeproc RESULTFILE COMMAND [ARGS...]\n");
        return 2;
    }
    FILE *out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "timeproc: %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, "timeproc: fork: %s\n", strerror(errno));
        return 2;
    }
    if (pid == 0) {
        fclose(out);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "timeproc: wait4: %s\n", strerror(errno));
            return 2;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    int rc = WIFEXITED(status) ? WEXITSTATUS(status)
           : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
    double wall = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
    fprintf(out, "%d %.6f %.6f %.6f %ld\n", rc, wall, seconds(ru.ru_utime),
            seconds(ru.ru_stime), ru.ru_maxrss);
    return fclose(out) == 0 ? 0 : 2;
}
