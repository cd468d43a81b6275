#pragma once

#include <kvx/model/model_file.h>

#include <ostream>

namespace kvx {

// The texture name, the three header counts and the stored root element,
// as loaded, then an empty line.
void PrintModelSummary(const ModelFile& model, std::ostream& out);

}  // namespace kvx
