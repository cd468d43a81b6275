// What a batch's files cost on their own: the reads, creates, writes and
// renames of `kvx sequence -d` on many small models, on N threads, with
// nothing computed between them. kvx_jobs_bench.sh times kvx against it:
// where one folder's lock bounds what threads gain, this is as fast as a
// batch into that folder can go.
//
//   batch_floor INPUT_FOLDER OUTPUT_FOLDER THREADS [WRITTEN_FOLDER] [--flush]
//
// Each *.KVX of INPUT_FOLDER is read whole and written to a temporary in
// OUTPUT_FOLDER (made if missing), then renamed to its name; with
// WRITTEN_FOLDER only the models that have a file there (those kvx wrote),
// so that both write the same files. --flush: each file's data flushed
// before its rename (fdatasync), and the folder once at the end. Prints the
// wall time in seconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool ReadWhole(const std::string& path, std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat s {};
    bool ok = ::fstat(fd, &s) == 0;
    bytes.resize(ok ? static_cast<std::size_t>(s.st_size) : 0);
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

bool WriteAndRename(int folder, const std::string& leaf, const std::vector<char>& bytes,
                    bool flush) {
    const std::string temporary = "." + leaf + ".tmp-floor";
    const int fd =
        ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (ok && flush) ok = ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok && ::renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool flush = std::erase(args, std::string("--flush")) > 0;
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr,
                     "usage: batch_floor INPUT_FOLDER OUTPUT_FOLDER THREADS [WRITTEN_FOLDER] "
                     "[--flush]\n");
        return 2;
    }
    const std::string input = args[0];
    const std::string output = args[1];
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(args[2].c_str())));
    std::vector<std::string> leaves;
    for (const fs::directory_entry& e : fs::directory_iterator(input)) {
        const std::string leaf = e.path().filename().string();
        if (leaf.size() < 4 || leaf.substr(leaf.size() - 4) != ".KVX") continue;
        if (args.size() == 4 && !fs::exists(fs::path(args[3]) / leaf)) continue;
        leaves.push_back(leaf);
    }
    std::sort(leaves.begin(), leaves.end());
    const auto start = std::chrono::steady_clock::now();
    fs::create_directories(output);
    const int folder = ::open(output.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        std::perror(output.c_str());
        return 2;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::vector<char> bytes;
            for (std::size_t i = next++; i < leaves.size(); i = next++) {
                if (!ReadWhole(input + "/" + leaves[i], bytes) ||
                    !WriteAndRename(folder, leaves[i], bytes, flush)) {
                    failed = true;
                }
            }
        });
    }
    for (std::thread& t : workers) t.join();
    if (flush && ::fsync(folder) != 0) failed = true;
    ::close(folder);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
        std::fprintf(stderr, "batch_floor: a file could not be read or written\n");
        return 1;
    }
    std::printf("%.4f\n", seconds);
    return 0;
}
