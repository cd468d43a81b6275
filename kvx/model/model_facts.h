// What a front end tells a user about an element record, in words and
// numbers that do not depend on how it shows them.
#pragma once

#include <kvx/model/model_file.h>

#include <vector>

namespace kvx {

// The record's form as a user would name it, e.g. "node list" or "plane only".
const char* RecordFormName(const ElementRecord& record);

// The element's corners as indices into the node table, in its own order;
// none for a plane-only element.
std::vector<unsigned> ElementNodes(const ElementRecord& record);

}  // namespace kvx
