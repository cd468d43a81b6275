// A block of memory held back for the moment memory runs out: given back
// as the allocation that failed throws, so that what unwinds (and the
// line that says which model ran out) has room. Destroying a JSON document
// takes memory of its own, and a destructor that cannot have it ends the
// process.
#pragma once

namespace kvx::tool {

// Takes the reserve and has the allocator give it back on the first
// failure; from then on a failure throws as usual until the reserve is
// taken again.
void HoldMemoryReserve();
// Takes the reserve again after a failure was dealt with, if it can.
void RenewMemoryReserve();

}  // namespace kvx::tool
