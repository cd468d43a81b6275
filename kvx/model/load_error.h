// Why a model file could not be loaded, in words a user can act on.
#pragma once

#include <kvx/cxx20.h>

#include <cstdint>
#include <string>

namespace kvx {

enum class LoadFailure {
    None,
    CannotOpen,  // missing, no access, empty name
    CannotRead,  // opened, but not readable whole (a directory, a read error)
    Damaged,     // read whole, but its contents contradict the layout
};

struct LoadError {
    LoadFailure kind = LoadFailure::None;
    // The detail: the system's reason for CannotOpen ("No such file or
    // directory"), else e.g. "element 3 begins at byte 7012, past ...".
    std::string message;
    // For Damaged, the byte of the file the fault was found at: the record,
    // table entry or header field in question, or the file's size for a
    // file too short (the largest model's size for one too long).
    std::uint64_t offset = 0;

    // kvxseq's sentence for the user ("Invalid KVX file: " and the detail);
    // empty for None. Other front ends may word kind and message their own way.
    std::string Describe() const;
};

}  // namespace kvx
