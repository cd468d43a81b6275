// Standard output written as many pieces in one system call, where the
// system has such a call: a long trace then goes out from where its parts
// are kept, uncopied.
#pragma once

#include <kvx/sequence/piece_sink.h>

#include <memory>
#include <ostream>

namespace kvx {

enum class PieceWrites {
    AsTheFileSuits,  // staged for a pipe or a socket, gathered for anything else
    Gathered,        // the pieces as they are, many to a call
    Staged,          // copied into a small block, written a block at a time
};

// A sink writing to the file descriptor fd, which out also writes to:
// out is flushed before each write, so that what it holds comes first,
// and a failed write marks out bad, after which nothing more is written.
// A pipe on fd that holds less is asked to hold 1 MiB where the system
// allows it (Linux). Null where the system has no gathered write
// (Windows, whose WriteFile takes one block): the caller then writes
// through out.
std::unique_ptr<PieceSink> GatheredOutput(std::ostream& out, int fd,
                                          PieceWrites how = PieceWrites::AsTheFileSuits);

}  // namespace kvx
