// Runs a program once with its standard input read from one file and its
// output written to another, and prints the processor time the run took
// (user and system, in microseconds), as the system counted it for the
// child: no shell or timer of ours is in the figure.
//   cpu_time IN OUT PROGRAM [ARGS...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: cpu_time IN OUT PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("cpu_time: fork");
        return 1;
    }
    if (child == 0) {
        const int in = open(argv[1], O_RDONLY);
        const int out = open(argv[2], O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
            std::perror("cpu_time: redirecting");
            _exit(127);
        }
        execv(argv[3], argv + 3);
        std::perror("cpu_time: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("cpu_time: wait");
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cpu_time: %s did not end well\n", argv[3]);
        return 1;
    }
    std::printf("%ld\n",
                static_cast<long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                    usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return 0;
}
