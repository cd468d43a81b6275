// Changing a loaded model and making one that never was a file: every
// change goes through the loader again, so an edited model is one that
// LoadImage accepts, and every byte not changed is kept.
#pragma once

#include <kvx/model/kvx_records.h>
#include <kvx/model/load_error.h>
#include <kvx/model/model_file.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// A node at (x, y, z): the file stores them as y, z, x.
constexpr NodeRecord NodeAt(std::int16_t x, std::int16_t y, std::int16_t z,
                            std::uint16_t extra = 0) {
    return {y, z, x, extra};
}

// Moves node index (one the model has) to (x, y, z); its fourth word stays.
void SetNode(ModelFile& model, std::size_t index, std::int16_t x, std::int16_t y, std::int16_t z);

// Appends a node to the node table; the element offsets follow and every
// other byte is kept. False: error says why (a table past its count) and
// the model is as it was.
bool AddNode(ModelFile& model, const NodeRecord& node, LoadError& error);

// An element to add: its record (subIndices unused) and its stored plane.
// The record's form follows from its type and prefix as in a file: an
// unprefixed type of 0 to 6, a prefix whose first byte is 7 to 254, or the
// type PLANE_ONLY_TYPE for a plane-only element. count and the corner
// byte lists are taken from nodeIndices (fixed-count forms need exactly
// their corners); secondBytes and thirdBytes, where the form has them,
// default to zeros.
struct NewElement {
    ElementRecord record;
    ElementPlaneRecord plane;
};

// A polygon over the given nodes as a node-list record, as an editor makes one.
NewElement NodeListElement(const std::vector<std::uint8_t>& corners, std::uint8_t attrA = 0);
// A plane-only element whose geometry is the stored plane.
NewElement PlaneOnlyElement(const ElementPlaneRecord& plane);

// What a model that never was a file starts from.
inline constexpr RootRecord NEW_MODEL_ROOT{0, 0};

struct NewModel {
    std::uint16_t headerWord = 0;
    std::string texture;  // at most TEXTURE_NAME_SIZE bytes
    std::vector<std::array<std::uint8_t, INSERT_RECORD_SIZE>> inserts;
    std::vector<NodeRecord> nodes;
    std::vector<NewElement> elements;
    RootRecord root = NEW_MODEL_ROOT;  // every link pair starts as NO_LINK
};

// The model of those parts, as LoadImage has it from their file. False:
// error (Damaged) says what cannot be written, e.g. a node index out of
// range or a texture name too long, and model is left as it was.
bool BuildModel(const NewModel& parts, ModelFile& model, LoadError& error);

// Appends an element with NO_LINK links. False: error says why and the
// model is as it was.
bool AddElement(ModelFile& model, const NewElement& element, LoadError& error);

// Removes an element (one the model has) with its plane record and link
// pair; links and the root that named a later element name it by its new
// number, those that named the removed one become NO_LINK. False only
// when memory runs out (error CannotRead), with the model as it was.
bool RemoveElement(ModelFile& model, std::size_t element, LoadError& error);

}  // namespace kvx
