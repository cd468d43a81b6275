// The interactive run: banner, prompt, load, summary, geometry, search,
// links, and the output file.
#pragma once

#include <kvx/sequence/trace_writer.h>

#include <istream>
#include <ostream>
#include <string>

namespace kvx {

inline constexpr std::size_t MAX_NAME_LENGTH = 12;

// Takes at most 12 characters of one line; the newline is consumed when it
// ends the name, and end of input gives what was read so far.
std::string ReadFileName(std::istream& in);

// The whole dialogue on in and out; writes the model to outputName on
// success. Returns 0, the exit status of every outcome of the dialogue;
// and 2, with a line on err and nothing more written, when standard output
// is the file of the model named (kvxseq >> M.KVX, answered M.KVX). The
// trace goes to traceSink when there is one, which must write where out
// does, and through out otherwise.
int RunProgram(std::istream& in, std::ostream& out, std::ostream& err,
               const std::string& outputName = "OUTPUT.KVX", PieceSink* traceSink = nullptr);

}  // namespace kvx
