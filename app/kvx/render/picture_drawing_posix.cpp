// The drawing happens in a program of its own, kvx-render, run for each
// picture: kvx is linked statically (a static program cannot load cairo's
// shared libraries), and none of its other subcommands pays for cairo.
// The request goes to the program's standard input and the answer comes
// back on its standard output, through one socket, whose writes cannot
// raise SIGPIPE should the program end early.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/kvx/render/picture_request.h"
#include "app/kvx/render/picture_wire.h"
#include "app/kvx/view/page_module_files.h"

extern char** environ;

namespace kvx {

namespace {

// Where it is installed (KVX_PROGRAM_TO_DRAWING_PROGRAM from the program's
// folder), then beside the program (a build tree). Empty, with error
// said, when neither holds it.
std::string FindDrawingProgram(std::string& error) {
    const std::string program = tool::ProgramFile();
    if (program.empty()) {
        error = "cannot find the picture program: the program's own file is not known";
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    const std::filesystem::path places[] = {
        (folder / KVX_PROGRAM_TO_DRAWING_PROGRAM / KVX_DRAWING_PROGRAM_NAME).lexically_normal(),
        folder / KVX_DRAWING_PROGRAM_NAME};
    for (const std::filesystem::path& place : places) {
        std::error_code missing;
        if (std::filesystem::is_regular_file(place, missing)) return place.string();
    }
    error = "cannot find the picture program " + places[0].string();
    return {};
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    int Get() const { return fd_; }
    int* Place() { return &fd_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

bool SendAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool ReceiveAll(int fd, std::vector<unsigned char>& bytes) {
    unsigned char block[65536];
    for (;;) {
        const ssize_t got = recv(fd, block, sizeof block, 0);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
}

// The program's exit status, -1 when it could not be waited for; signal
// is the one that ended it, else 0.
int WaitFor(pid_t child, int& signal) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs program with our end of the socket as its standard input and output.
bool Start(const std::string& program, int theirs, pid_t& child, std::string& error) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        error = "cannot run the picture program " + program + ": out of memory";
        return false;
    }
    int failed = posix_spawn_file_actions_adddup2(&actions, theirs, 0);
    if (failed == 0) failed = posix_spawn_file_actions_adddup2(&actions, theirs, 1);
    char* const args[] = {const_cast<char*>(program.c_str()), nullptr};
    if (failed == 0)
        failed = posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot run the picture program " + program + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

}  // namespace

bool DrawPicture(const PictureRequest& request, std::vector<std::uint8_t>& bytes,
                 std::string& error) {
    bytes.clear();
    error.clear();
    const std::string program = FindDrawingProgram(error);
    if (program.empty()) return false;
    const std::vector<unsigned char> sent = EncodePictureRequest(request.Get());
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = "cannot run the picture program " + program + ": " + std::strerror(errno);
        return false;
    }
    Descriptor ours(ends[0]);
    Descriptor theirs(ends[1]);
    pid_t child = 0;
    if (!Start(program, theirs.Get(), child, error)) return false;
    theirs.Close();
    // The program reads the whole request before it answers, so the request
    // is sent whole first; its end is the end of our writing.
    const bool sentWhole = SendAll(ours.Get(), sent) && shutdown(ours.Get(), SHUT_WR) == 0;
    std::vector<unsigned char> answer;
    const bool received = ReceiveAll(ours.Get(), answer);
    ours.Close();
    int signal = 0;
    const int status = WaitFor(child, signal);
    const bool answered = received && DecodePictureAnswer(answer, bytes, error);
    if (answered && sentWhole && status == 0) return true;
    bytes.clear();
    // A program that says why it drew nothing is believed.
    if (!error.empty()) return false;
    error = "cannot draw the picture: the picture program " + program + " gave no answer";
    if (signal != 0) {
        error += " (it was ended by signal " + std::to_string(signal) + ")";
    } else if (status != 0) {
        error += " (it ended with status " + std::to_string(status) + ")";
    }
    return false;
}

}  // namespace kvx
