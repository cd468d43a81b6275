// Children on POSIX systems: fork, the streams set up in the child, exec.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "testkit/child_process.h"

namespace kvx::testing {

int RunChild(const ChildRun& run) {
    std::vector<std::string> words{run.program};
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // The pointers lead into the strings of words, so words must not change between here and
    // execv. The null pointer added last is how execv finds the end.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // putenv keeps the pointer itself, not a copy; the child's copy of run holds the strings
        // until exec takes them over.
        for (const std::string& e : run.environment) ::putenv(const_cast<char*>(e.c_str()));
        // Every file is opened before the change of folder: their names may be relative.
        const int i = ::open(run.in.c_str(), O_RDONLY);
        const int e = ::open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int o = run.output == ChildOutput::File
                          ? ::open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                          : -1;
        // _exit skips the exit handlers and stream buffers that the child copied from its parent,
        // which would otherwise run or be written twice.
        if (i < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
        switch (run.output) {
            case ChildOutput::File:
                if (o < 0 || ::dup2(o, 1) < 0) ::_exit(127);
                ::close(o);
                break;
            case ChildOutput::Closed:
                ::close(1);
                break;
            case ChildOutput::BrokenPipe: {
                int ends[2];
                if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) ::_exit(127);
                ::close(ends[0]);
                ::close(ends[1]);
                std::signal(SIGPIPE, SIG_IGN);  // an ignored signal stays ignored across exec
                break;
            }
        }
        // From here on relative paths start at cwd, so a relative program is looked for there;
        // execv does not search PATH.
        if (::chdir(run.cwd.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // After a failed fork pid is -1, which waitpid would take to mean any child, hence the test
    // first. A child ended by a signal fails WIFEXITED and gives -1.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return -1;
}

}  // namespace kvx::testing
