// kvx render: a picture of a model drawn in its rendering order.
#pragma once

#include "app/kvx/subcommand.h"

namespace kvx::tool {

// The kinds of picture render writes, by the extensions of -o's name: also
// what a kvx without pictures completes -o with, so that every build's
// completion offers the same files.
inline constexpr const char* PICTURE_FILE_TYPES = "png svg pdf";

const Subcommand& RenderSubcommand();

}  // namespace kvx::tool
