// Windows has no gathered writes: the trace goes through the stream.
#include "app/common/platform_gathered_output.h"

namespace kvx {

std::unique_ptr<PieceSink> GatheredOutput(std::ostream& /*out*/, int /*fd*/, PieceWrites /*how*/) {
    return nullptr;
}

}  // namespace kvx
