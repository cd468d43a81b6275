// Why a model file could not be loaded, in words a user can act on.
#pragma once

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
    std::string message;  // the detail, e.g. "element 3 begins at byte 7012, past ..."

    // One sentence for the user, the same in every front end.
    std::string Describe() const;
};

}  // namespace kvx
