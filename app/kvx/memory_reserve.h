// A block of memory held back for the moment memory runs out: given back
// as the allocation that failed throws, so that what unwinds (and the
// line that says which model ran out) has room. Beside it, room for the
// work lists of JSON documents destroyed then (see json.h).
#pragma once

namespace kvx::tool {

// Sets the documents' room aside, takes the reserve and has the allocator
// give it back on the first failure; from then on a failure throws as usual until the reserve is
// taken again.
void HoldMemoryReserve();
// Takes the reserve again after a failure was dealt with, if it can.
void RenewMemoryReserve();

}  // namespace kvx::tool
