// Running a program with a pseudo-terminal as its standard input, output
// and error, as a user at a terminal runs it: what the terminal was sent,
// and a signal sent once some text has appeared (Ctrl-C at the moment a
// progress line shows). POSIX only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx {

struct TerminalSetup {
    std::vector<std::string> environment;  // NAME=VALUE set in the child; NAME alone unsets it
    std::filesystem::path errorFile;       // when not empty, standard error goes here instead
    std::string signalWhen;                // send signal once the terminal has shown this
    int signal = 0;
};

struct TerminalRan {
    int status = -1;  // exit status; -1 when ended by a signal
    int endedBy = 0;  // the signal that ended it, or 0
    bool signalSent = false;
    std::string screen;  // every byte sent to the terminal, as the line discipline passed it
};

inline TerminalRan RunOnTerminal(const std::filesystem::path& cwd, const std::string& binary,
                                 const std::vector<std::string>& args,
                                 const TerminalSetup& setup = {}) {
    TerminalRan ran;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0) ::close(master);
        return ran;
    }
    const std::string terminal = ::ptsname(master);
    std::vector<std::string> words{binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string errorFile = setup.errorFile.string();
    const std::string folder = cwd.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        // A session of its own, so that the terminal becomes its controlling one.
        ::setsid();
        const int t = ::open(terminal.c_str(), O_RDWR);
        if (t < 0 || ::dup2(t, 0) < 0 || ::dup2(t, 1) < 0 || ::dup2(t, 2) < 0) ::_exit(127);
        if (t > 2) ::close(t);
        if (!errorFile.empty()) {
            const int e = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (e < 0 || ::dup2(e, 2) < 0) ::_exit(127);
            ::close(e);
        }
        for (const std::string& e : setup.environment) {
            if (e.find('=') == std::string::npos) {
                ::unsetenv(e.c_str());
            } else {
                ::putenv(const_cast<char*>(e.c_str()));
            }
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ::close(master);
        return ran;
    }
    // Read until the child's side is closed; a run that hangs is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO: no process holds the terminal open any more
            ran.screen.append(buffer, static_cast<std::size_t>(n));
        }
        if (!ran.signalSent && setup.signal != 0 && !setup.signalWhen.empty() &&
            ran.screen.find(setup.signalWhen) != std::string::npos) {
            ::kill(pid, setup.signal);
            ran.signalSent = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(master);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) ran.endedBy = WTERMSIG(status);
    }
    return ran;
}

}  // namespace kvx
