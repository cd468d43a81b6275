// A model file loaded by name, as both programs load one: io/ reads it
// whole (a file the header refuses is not read past its header), model/
// decodes it, and a file that cannot be read is put in the loader's words.
#pragma once

#include <kvx/io/platform_file.h>
#include <kvx/model/load_error.h>
#include <kvx/model/model_file.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// False: error says why (CannotOpen with the system's text, CannotRead with
// what went wrong, Damaged with the format's detail) and model is empty.
// With file, a loaded model's bytes as they were read are kept there too;
// with readAs, what the file was as it was read; with errorNumber, the
// system's error number of a file that could not be read (EISDIR for a
// folder), 0 for none.
bool LoadModelFile(const std::string& name, ModelFile& model, LoadError& error,
                   std::vector<std::uint8_t>* file = nullptr, platform::FileInfo* readAs = nullptr,
                   int* errorNumber = nullptr);

}  // namespace kvx
