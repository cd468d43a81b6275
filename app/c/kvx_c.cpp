// The C interface over the core. Every entry point catches everything: no
// exception and no C++ type crosses into the caller's language.
#include <kvx/geometry/model_geometry.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/io/atomic_file.h>
#include <kvx/io/output_step.h>
#include <kvx/kvx.h>
#include <kvx/model/model_editing.h>
#include <kvx/model/model_facts.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/model_sequencing.h>
#include <kvx/sequence/painter_order.h>
#include <kvx/sequence/sequence_check.h>
#include <kvx/version.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/common/element_warning.h"
#include "app/common/float_chars.h"
#include "app/common/memory_prefault.h"
#include "app/common/model_file_loading.h"
#include "app/common/open_file_limit.h"

// KVX_EXPORT is given by the build: the way this system's linker marks an
// entry point of the shared library.
#ifndef KVX_EXPORT
#define KVX_EXPORT
#endif

// What a C caller's model handle points to: the decoded file and the polygons derived from it.
// Polygon i belongs to element i, and the readers index both with one checked number, so a change
// to the geometry or to the list of elements has to be followed by Changed().
struct kvx_model {
    kvx::ModelFile file;
    // Of file as it is: built on loading and after every change, so that
    // calls that only read change nothing.
    kvx::PolygonList polygons;

    // Builds into a local list and moves it in once it is complete, so an exception thrown during
    // the build leaves the previous polygons whole instead of half filled.
    void Changed() {
        kvx::PolygonList built;
        kvx::BuildPolygonSet(file, built);
        polygons = std::move(built);
    }
};

// The outcome of one search, filled by kvx_model_sequence and read through the accessors further
// down. The flag cancelled tells a stop asked for by the caller's callback from a stop at a limit,
// which the outcome alone does not show. The sentence stays empty unless there were too many
// elements or no order exists.
struct kvx_sequence {
    kvx::ModelSequencing result;
    bool cancelled = false;
    std::string sentence;
};

namespace {

// The status of success, as the int every entry point answers.
constexpr int OK = KVX_OK;

using kvx::LoadError;
using kvx::LoadFailure;

// Copies text into a fixed C buffer, cut to fit and terminated. With size 4 and "abcdef", n is
// min(6, 3) = 3, so the buffer gets "abc" and a zero. The test for size 0 has to come first,
// because size - 1 would wrap to a huge number.
void Put(char* to, std::size_t size, const std::string& text) {
    if (to == nullptr || size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Puts an error into the state of "nothing went wrong". The offset becomes -1 and not 0, since 0
// is a real position in a file. Null is accepted for callers who want no details.
void Clear(kvx_error* error) {
    if (error == nullptr) return;
    error->status = KVX_OK;
    error->system_error = 0;
    error->offset = -1;
    error->message[0] = '\0';
}

// Fills the caller's error, if one was given, and hands the status back, so a failure is reported
// and returned in one expression. The status reaches the caller even when error is null. The
// defaults 0 and -1 stand for "no system error" and "no position".
int Fail(kvx_error* error, kvx_status status, const std::string& message, int systemError = 0,
         std::int64_t offset = -1) {
    if (error != nullptr) {
        error->status = status;
        error->system_error = systemError;
        error->offset = offset;
        Put(error->message, sizeof error->message, message);
    }
    return status;
}

// One wording for both ways memory runs out: a malloc that answers null and a bad_alloc caught in
// Guarded.
int NoMemory(kvx_error* error) { return Fail(error, KVX_ERROR_MEMORY, "out of memory"); }

// Runs body, which returns a status, with every exception turned into one.
template <class Body>
int Guarded(kvx_error* error, Body&& body) {
    // Cleared before body runs, so a success leaves KVX_OK behind even if the caller reuses a
    // struct that still holds an earlier failure.
    Clear(error);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must stand before the general one;
        // after it, running out of memory would be told as an internal error.
        return NoMemory(error);
    } catch (const std::exception& e) {
        return Fail(error, KVX_ERROR_INTERNAL, std::string("internal error: ") + e.what());
    } catch (...) {
        // Something thrown that is no std::exception carries no text that could be passed on.
        return Fail(error, KVX_ERROR_INTERNAL, "internal error");
    }
}

// The callbacks are asked at most so often: each may take the caller's
// own lock (Python's), which costs more than the search's steps between.
constexpr kvx::SequencingOptions::Duration CANCEL_EVERY = std::chrono::milliseconds(20);
// Five times as long as CANCEL_EVERY: in one second of searching there are about 10 reports of
// progress against about 50 questions whether to stop.
constexpr kvx::SequencingOptions::Duration PROGRESS_EVERY = std::chrono::milliseconds(100);

// For mistakes in the call itself, such as a missing pointer or an index out of range. No system
// error and no file position belong to these.
int Argument(kvx_error* error, const std::string& message) {
    return Fail(error, KVX_ERROR_ARGUMENT, message);
}

// Maps the loader's reason to a status. Damaged data keeps its byte offset, a failure to open or
// read keeps the system's number. A systemError of 0 means the system gave none.
int FromLoadError(kvx_error* error, const LoadError& load, int systemError) {
    switch (load.kind) {
        case LoadFailure::Damaged:
            return Fail(error, KVX_ERROR_FORMAT, load.Describe(), 0,
                        static_cast<std::int64_t>(load.offset));
        case LoadFailure::CannotRead:
            // A read that failed without a system number is taken for a lack of memory. With a
            // number, say 5, it falls through and is told like a failed open: KVX_ERROR_SYSTEM
            // carrying 5.
            if (systemError == 0) return Fail(error, KVX_ERROR_MEMORY, load.Describe());
            [[fallthrough]];
        case LoadFailure::CannotOpen:
            return Fail(error, KVX_ERROR_SYSTEM, load.Describe(), systemError);
        case LoadFailure::None:
            break;
    }
    // Reached when the loader reported failure but left the kind at None. That breaks the
    // agreement between the two, so it is told as internal and not as the caller's mistake.
    return Fail(error, KVX_ERROR_INTERNAL, "internal error: a load failed without a reason");
}

// A change or a build the editor refused: its sentence names the node or
// element at fault, and there is no file whose byte offset would mean anything.
int FromEditError(kvx_error* error, const LoadError& load) {
    if (load.kind == LoadFailure::Damaged) return Fail(error, KVX_ERROR_FORMAT, load.message);
    // With 0 as the system number, a CannotRead from the editor comes out as KVX_ERROR_MEMORY, by
    // the rule in FromLoadError.
    return FromLoadError(error, load, 0);
}

// Takes over a decoded file and hands out a handle whose polygons are already built. The
// unique_ptr owns the model until release(), so if Changed() throws, the model is freed and *out
// still holds the null that the entry points put there. Afterwards the caller owns it, until
// kvx_model_free.
int NewModel(kvx::ModelFile&& file, kvx_model** out) {
    std::unique_ptr<kvx_model> model(new kvx_model);
    model->file = std::move(file);
    model->Changed();
    *out = model.release();
    return OK;
}

// Made for the form "if (const int s = ...) return s;", as Index and the two From functions below
// are. The form depends on KVX_OK being 0, so that success falls through to the next step.
int ModelOrArgument(const kvx_model* model, kvx_error* error) {
    return model == nullptr ? Argument(error, "no model was given") : KVX_OK;
}

// The last valid index is count - 1: with a count of 5, index 5 is refused and index 4 passes. A
// count of 0 refuses any index. The text in what goes straight into the sentence.
int Index(std::size_t index, std::size_t count, const char* what, kvx_error* error) {
    if (index < count) return OK;
    return Argument(error, std::string("there is no ") + what + " " + std::to_string(index) +
                               " (the model has " + std::to_string(count) + ")");
}

// A NewElement from the caller's description.
// The element numbered number (its index in the model it is to be in), as
// the editor takes it; a refusal names it.
int ElementFrom(const kvx_new_element& in, std::size_t number, kvx::NewElement& out,
                kvx_error* error) {
    const std::string which = "element " + std::to_string(number);
    // Checked before the narrowing casts further down, where a type of 259 would silently become
    // 3.
    if (in.type > 255 || in.prefix[0] > 255 || in.prefix[1] > 255 || in.attr_a > 255 ||
        in.attr_b > 255) {
        return Argument(error,
                        which + ": its type, prefix and attribute bytes are bytes (0 to 255)");
    }
    // A format refusal and not an argument one: the description is well formed, but no record
    // could hold it.
    if (in.corner_count > KVX_MAX_CORNERS) {
        return Fail(error, KVX_ERROR_FORMAT,
                    which + " has " + std::to_string(in.corner_count) +
                        " corners, more than the 255 a record can hold");
    }
    // A count of 0 with null nodes is allowed; the assign below then copies an empty range.
    if (in.corner_count != 0 && in.nodes == nullptr) {
        return Argument(error, which + " has corners but no nodes were given");
    }
    const auto limited = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
        return v >= lo && v <= hi;
    };
    const kvx_plane_record& p = in.stored_plane;
    // The numbers have to fit 16 bits before they are cast: 32768 would wrap to -32768 and turn
    // the normal the other way. The distance is passed on without a range test.
    if (!limited(p.normal_x, -32768, 32767) || !limited(p.normal_y, -32768, 32767) ||
        !limited(p.normal_z, -32768, 32767) || p.extra > 0xFFFF) {
        return Fail(error, KVX_ERROR_FORMAT,
                    which + ": a stored plane's normal and fourth word are 16-bit numbers");
    }
    // From here on nothing can be refused, and out has not been touched before, so a refused
    // element leaves it as it was.
    kvx::ElementRecord& record = out.record;
    record.type = static_cast<std::uint8_t>(in.type);
    record.prefix[0] = static_cast<std::uint8_t>(in.prefix[0]);
    record.prefix[1] = static_cast<std::uint8_t>(in.prefix[1]);
    record.attrA = static_cast<std::uint8_t>(in.attr_a);
    record.attrB = static_cast<std::uint8_t>(in.attr_b);
    const std::size_t n = in.corner_count;
    record.nodeIndices.assign(in.nodes, in.nodes + n);
    // Both byte lists are optional, and null leaves the list in out alone. A list that is given
    // must hold corner_count entries, because its length is not passed separately.
    if (in.second_bytes != nullptr) record.secondBytes.assign(in.second_bytes, in.second_bytes + n);
    if (in.third_bytes != nullptr) record.thirdBytes.assign(in.third_bytes, in.third_bytes + n);
    // The normal goes in as y, z, x, not in the x, y, z order of the checks above: (1, 2, 3) is
    // passed as 2, 3, 1. Since the three have one type, a changed order would still compile and
    // put the components in the wrong places.
    out.plane = {static_cast<std::int16_t>(p.normal_y), static_cast<std::int16_t>(p.normal_z),
                 static_cast<std::int16_t>(p.normal_x), p.distance,
                 static_cast<std::uint16_t>(p.extra)};
    return OK;
}

// A node as the node table stores it: three whole numbers of 16 bits and a
// fourth word of 16. The callers' numbers come as doubles, so that no
// integer width of theirs (ctypes wraps silently) can bring a value into
// range before it is checked here.
int NodeFrom(std::size_t index, double x, double y, double z, double extra, kvx::NodeRecord& node,
             kvx_error* error) {
    const double values[4] = {x, y, z, extra};
    const char* const names[4] = {"x", "y", "z", "the fourth word"};
    for (int k = 0; k < 4; ++k) {
        const double v = values[k];
        // The first three values are signed coordinates, the fourth is an unsigned word: -1 passes
        // as x and is refused as the fourth word, while 40000 is refused as x and passes as the
        // fourth.
        const double low = k < 3 ? -32768.0 : 0.0;
        const double high = k < 3 ? 32767.0 : 65535.0;
        // Written as "not within the range" on purpose: comparisons with NaN are false, so this
        // form refuses NaN, where "v < low || v > high" would let it through. The floor test then
        // refuses fractions such as 1.5.
        if (!(v >= low && v <= high) || v != std::floor(v)) {
            return Fail(error, KVX_ERROR_FORMAT,
                        "node " + std::to_string(index) + ": " + names[k] + " = " +
                            kvx::tool::ShortestText(v) + " is not a whole number from " +
                            std::to_string(static_cast<int>(low)) + " to " +
                            std::to_string(static_cast<int>(high)) + ", the 16 bits the " +
                            (k < 3 ? "coordinate" : "word") + " has");
        }
    }
    // The casts are exact, as the loop has let through nothing but whole numbers in range. On a
    // refusal node keeps its former value.
    node = kvx::NodeAt(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       static_cast<std::int16_t>(z), static_cast<std::uint16_t>(extra));
    return OK;
}

// A number of 0 means that no system error lies behind the reason. The path is part of the
// sentence because a save may concern many files.
int FromWriteError(kvx_error* error, const std::string& path, const std::string& reason,
                   int number) {
    // A refusal by the rules carries the error the system would give, where
    // there is one, and is told as the system's.
    return Fail(error, number != 0 ? KVX_ERROR_SYSTEM : KVX_ERROR_REFUSED,
                "cannot write " + path + ": " + reason, number);
}

// How many replacements a batch holds open at once, with some files left
// for the walks to the next and the caller's own.
std::size_t BatchSize() {
    constexpr std::size_t BESIDE = 8;
    // Worked out anew for each save, since the number of files the process can still open changes
    // while it runs.
    return kvx::platform::ReplacementsHeldOpen(kvx::platform::FilesStillOpenable(), BESIDE);
}

}  // namespace

extern "C" {

KVX_EXPORT const char* kvx_version(void) { return KVX_VERSION_STRING; }

KVX_EXPORT unsigned kvx_version_number(void) { return KVX_VERSION_NUMBER; }

// The counterpart of the malloc in kvx_model_to_bytes: the block has to go back to the C runtime
// that gave it, which need not be the caller's own. Null does nothing. Handles are made with new
// and go to kvx_model_free or kvx_sequence_free instead.
KVX_EXPORT void kvx_free(void* memory) { std::free(memory); }

// On success the caller owns *model. It is set to null before the load starts, so a failed load
// leaves a null that kvx_model_free accepts.
KVX_EXPORT int kvx_model_load_file(const char* path, kvx_model** model, kvx_error* error) {
    return Guarded(error, [&] {
        if (path == nullptr || model == nullptr) return Argument(error, "no file name was given");
        *model = nullptr;
        kvx::ModelFile file;
        LoadError load;
        // Takes the system's error number from the loader. FromLoadError needs it to tell a
        // failure of the system from a lack of memory, so it starts at 0, for "none".
        int number = 0;
        if (!kvx::LoadModelFile(path, file, load, nullptr, nullptr, &number)) {
            return FromLoadError(error, load, number);
        }
        return NewModel(std::move(file), model);
    });
}

KVX_EXPORT int kvx_model_load_bytes(const uint8_t* bytes, size_t size, kvx_model** model,
                                    kvx_error* error) {
    return Guarded(error, [&] {
        // Null bytes pass when size is 0: the empty image then goes to LoadImage, which decides
        // about it as about any other.
        if (model == nullptr || (bytes == nullptr && size != 0)) {
            return Argument(error, "no bytes were given");
        }
        *model = nullptr;
        kvx::ModelFile file;
        LoadError load;
        // The image is copied, so the caller may release or change its buffer as soon as the call
        // returns. The copy is then moved, not copied a second time, into the loader.
        std::vector<std::uint8_t> image(bytes, bytes + size);
        if (!file.LoadImage(std::move(image), load)) return FromLoadError(error, load, 0);
        return NewModel(std::move(file), model);
    });
}

// Copies the file and the polygons together, so the new handle is consistent without a call of
// Changed(). It is owned by the caller and freed separately from the original.
KVX_EXPORT int kvx_model_copy(const kvx_model* model, kvx_model** copy, kvx_error* error) {
    return Guarded(error, [&] {
        if (copy == nullptr) return Argument(error, "nowhere to put the copy");
        *copy = nullptr;
        if (const int s = ModelOrArgument(model, error)) return s;
        *copy = new kvx_model(*model);
        return OK;
    });
}

// Null is accepted, because delete of a null pointer does nothing; a caller can free whatever a
// failed load left behind.
KVX_EXPORT void kvx_model_free(kvx_model* model) { delete model; }

// Hands the encoded file over as a block that the caller returns with kvx_free. Both outputs are
// reset to null and 0 before the work and set once the copy is complete, so a failure does not
// leave a pointer to half a file.
KVX_EXPORT int kvx_model_to_bytes(const kvx_model* model, uint8_t** bytes, size_t* size,
                                  kvx_error* error) {
    return Guarded(error, [&] {
        if (bytes == nullptr || size == nullptr) return Argument(error, "nowhere to put the bytes");
        *bytes = nullptr;
        *size = 0;
        if (const int s = ModelOrArgument(model, error)) return s;
        const std::vector<std::uint8_t> encoded = model->file.Encode();
        // At least one byte is asked for, since malloc(0) may answer null, which the next test
        // would take for a lack of memory.
        auto* memory =
            static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(1, encoded.size())));
        if (memory == nullptr) return NoMemory(error);
        std::memcpy(memory, encoded.data(), encoded.size());
        *bytes = memory;
        *size = encoded.size();
        return OK;
    });
}

KVX_EXPORT int kvx_model_header_of(const kvx_model* model, kvx_model_header* header,
                                   kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (header == nullptr) return Argument(error, "nowhere to put the header");
        const kvx::ModelFile& f = model->file;
        *header = {};
        // The header word is read from the first two bytes of the image.
        header->header_word = kvx::ReadU16(f.image.data());
        const std::string_view texture = f.textureName();
        // Copied by length, not as a C string, and terminated afterwards; texture_length therefore
        // stays right even for a name with a zero byte inside. The array in the header has to be
        // one byte longer than the longest name.
        std::memcpy(header->texture, texture.data(), texture.size());
        header->texture[texture.size()] = '\0';
        header->texture_length = texture.size();
        // insertCount() is one more than the number of records a caller can ask for: a count of 4
        // means 3 records, with the indices 0 to 2. kvx_model_insert uses the same subtraction,
        // and the two must agree. The arithmetic is unsigned, so it needs a count of at least 1.
        header->insert_records = f.insertCount() - 1u;
        header->node_count = f.nodeCount();
        header->element_count = f.elements.size();
        header->root_element = f.rootElement();
        // The byte that follows position root in the image, taken as it stands.
        header->root_byte = f.image[f.root + 1];
        return OK;
    });
}

KVX_EXPORT int kvx_model_insert(const kvx_model* model, size_t index, uint8_t record[8],
                                kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        const kvx::ModelFile& f = model->file;
        if (const int s = Index(index, f.insertCount() - 1u, "insert record", error)) return s;
        if (record == nullptr) return Argument(error, "nowhere to put the record");
        // The records lie back to back from the position inserts, so record 2 begins two record
        // sizes after it. The bytes are copied raw, without decoding.
        std::memcpy(record, &f.image[f.inserts + kvx::INSERT_RECORD_SIZE * index],
                    kvx::INSERT_RECORD_SIZE);
        return OK;
    });
}

// Gives the node as the file holds it, the fourth word included, though kvx_model_set_node has no
// parameter for that word.
KVX_EXPORT int kvx_model_node(const kvx_model* model, size_t index, kvx_node* node,
                              kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (const int s = Index(index, model->file.nodeCount(), "node", error)) return s;
        const kvx::NodeRecord n = model->file.node(index);
        *node = {n.posX, n.posY, n.posZ, n.posExtra};
        return OK;
    });
}

// Joins three sources under one index: the decoded record, the entry of the plane table and the
// polygon built from the file. That is why the index is checked once, against the number of
// elements, before any of them is read.
KVX_EXPORT int kvx_model_element(const kvx_model* model, size_t index, kvx_element* element,
                                 kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        const kvx::ModelFile& f = model->file;
        if (const int s = Index(index, f.elements.size(), "element", error)) return s;
        const kvx::ElementRecord& r = f.elements[index];
        const kvx::Polygon& polygon = model->polygons[index];
        const kvx::RecordForm& form = r.form();
        kvx_element& e = *element;
        e = {};
        e.form = static_cast<int>(r.formId());
        e.form_name = kvx::RecordFormName(r);
        e.type = r.type;
        e.prefix[0] = r.prefix[0];
        e.prefix[1] = r.prefix[1];
        e.plane_only = r.IsPlaneOnly() ? 1 : 0;
        // Counted through ElementNodes, the same call that kvx_model_element_corners loops over,
        // so this number is the room the caller's arrays need there.
        e.corner_count = kvx::ElementNodes(r).size();
        // A plane-only record without a prefix counts no attributes, whatever its form says. For
        // others it is the sum of both places: one leading and one trailing give 2.
        e.attribute_count =
            r.IsPlaneOnly() && !r.IsPrefixed()
                ? 0u
                : static_cast<unsigned>(form.leadingAttributes + form.trailingAttributes);
        e.attr_a = r.attrA;
        e.attr_b = r.attrB;
        e.corner_bytes = form.cornerBytes;
        e.sub_records = r.subIndices.size();
        const kvx::ElementPlaneRecord& p = f.planes[index];
        // These are the numbers of the file's plane table. The normal and distance below are read
        // from the built polygon instead.
        e.stored_plane = {p.normalX, p.normalY, p.normalZ, p.planeDistance, p.planeExtra};
        e.normal[0] = polygon.plane.normal.x;
        e.normal[1] = polygon.plane.normal.y;
        e.normal[2] = polygon.plane.normal.z;
        e.distance = polygon.plane.distance;
        const kvx::OffPlaneCorner off = kvx::FirstOffPlaneCorner(polygon);
        // A negative vertex means that no corner was found off the plane. It is also passed on as
        // it is, so off_plane_vertex means something to the caller only while coplanar is 0.
        e.coplanar = off.vertex < 0 ? 1 : 0;
        e.off_plane_vertex = off.vertex;
        e.off_plane_distance = off.distance;
        return OK;
    });
}

KVX_EXPORT int kvx_model_element_warning(const kvx_model* model, size_t index, char* text,
                                         size_t size, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (const int s = Index(index, model->file.elements.size(), "element", error)) return s;
        const std::string warning =
            kvx::tool::OffPlaneWarning(kvx::FirstOffPlaneCorner(model->polygons[index]));
        // The comparison is "<=" because the terminator needs a byte too: a warning of 20
        // characters needs a size of 21. A short buffer is refused with the needed size in the
        // message and is left untouched.
        if (text == nullptr || size <= warning.size()) {
            return Argument(error,
                            "the warning needs " + std::to_string(warning.size() + 1) + " bytes");
        }
        Put(text, size, warning);
        return OK;
    });
}

KVX_EXPORT int kvx_float_text(float value, char* text, size_t size, kvx_error* error) {
    return Guarded(error, [&] {
        const std::string shortest = kvx::tool::FloatText(value);
        // Refused and not cut, unlike the longer sentences that go through Put: a number cut from
        // 12.5 to 12 would read as a different value.
        if (text == nullptr || size <= shortest.size()) {
            return Argument(error,
                            "the text needs " + std::to_string(shortest.size() + 1) + " bytes");
        }
        Put(text, size, shortest);
        return OK;
    });
}

// Each of the three arrays may be null when it is not wanted. Those given need room for the
// corner_count that kvx_model_element reports.
KVX_EXPORT int kvx_model_element_corners(const kvx_model* model, size_t index, uint8_t* nodes,
                                         uint8_t* second_bytes, uint8_t* third_bytes,
                                         kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        const kvx::ModelFile& f = model->file;
        if (const int s = Index(index, f.elements.size(), "element", error)) return s;
        const kvx::ElementRecord& r = f.elements[index];
        const std::vector<unsigned> corners = kvx::ElementNodes(r);
        for (std::size_t k = 0; k < corners.size(); ++k) {
            if (nodes != nullptr) nodes[k] = static_cast<std::uint8_t>(corners[k]);
            if (second_bytes != nullptr) {
                // The record's byte lists can be shorter than its list of corners. Missing entries
                // are written as 0, so an element with 4 corners and no second bytes fills the
                // array with four zeros and leaves nothing unset.
                second_bytes[k] = k < r.secondBytes.size() ? r.secondBytes[k] : 0;
            }
            if (third_bytes != nullptr) {
                third_bytes[k] = k < r.thirdBytes.size() ? r.thirdBytes[k] : 0;
            }
        }
        return OK;
    });
}

// Reads the links held in the model's own file. Those of a finished search come from
// kvx_sequence_link and appear here after kvx_model_store.
KVX_EXPORT int kvx_model_link(const kvx_model* model, size_t element, unsigned* front,
                              unsigned* back, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (const int s = Index(element, model->file.elements.size(), "element", error)) return s;
        const kvx::LinkPair link = model->file.link(element);
        *front = link.frontLink;
        *back = link.backLink;
        return OK;
    });
}

KVX_EXPORT int kvx_model_check(const kvx_model* model, kvx_check* check, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (check == nullptr) return Argument(error, "nowhere to put the check");
        const kvx::ModelFile& f = model->file;
        // Tested before the relation table is built, so a model over the limit costs no work and
        // gets the same sentence as in kvx_model_sequence.
        if (f.elements.size() > kvx::MAX_SEQUENCED_ELEMENTS) {
            return Fail(error, KVX_ERROR_FORMAT, kvx::TooManyElementsSentence(f.elements.size()));
        }
        const kvx::RelationTable table = kvx::BuildRelationTable(model->polygons);
        const kvx::SequenceCheck result = kvx::CheckStoredSequence(f, table);
        *check = {};
        // A faulty sequence is an answer, not a failed call: the status stays KVX_OK and valid is
        // 0. Callers have to look at both.
        check->valid = result.valid ? 1 : 0;
        check->fault = static_cast<int>(result.first.fault);
        check->element = result.first.element;
        check->reached = result.reached;
        check->depth = result.depth;
        // The message is written for a fault alone; otherwise it keeps the empty text from the
        // reset above.
        if (!result.valid) {
            Put(check->message, sizeof check->message, result.first.Describe(f.elements.size()));
        }
        return OK;
    });
}

KVX_EXPORT int kvx_model_painter_order(const kvx_model* model, double eye_x, double eye_y,
                                       double eye_z, int32_t* elements, size_t* count,
                                       char* problem, size_t problem_size, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        // A null array is accepted for a model without elements, where there is nothing to write.
        if (count == nullptr || (elements == nullptr && !model->file.elements.empty())) {
            return Argument(error, "nowhere to put the order");
        }
        // The eye is narrowed to float, the precision the walk's vectors have.
        const kvx::Vec3 eye{static_cast<float>(eye_x), static_cast<float>(eye_y),
                            static_cast<float>(eye_z)};
        const kvx::PainterOrder order =
            kvx::WalkInPaintersOrder(kvx::ReadStoredSequence(model->file), model->polygons, eye);
        // The array's size is not passed in, so the caller has to provide for the whole order;
        // count then tells how many entries were written.
        std::copy(order.elements.begin(), order.elements.end(), elements);
        *count = order.elements.size();
        // A problem met on the walk does not fail the call. The order gathered is still handed
        // out, and the sentence goes into problem, cut to fit; a null or empty buffer skips it.
        Put(problem, problem_size, order.problem);
        return OK;
    });
}

KVX_EXPORT int kvx_model_set_node(kvx_model* model, size_t index, double x, double y, double z,
                                  kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (const int s = Index(index, model->file.nodeCount(), "node", error)) return s;
        kvx::NodeRecord node;
        // The 0 merely fills NodeFrom's fourth parameter; SetNode is given the three coordinates
        // alone. The check comes before the change, so a refused value leaves the model as it was.
        if (const int s = NodeFrom(index, x, y, z, 0, node, error)) return s;
        kvx::SetNode(model->file, index, node.posX, node.posY, node.posZ);
        // The whole list is rebuilt, because one node may be a corner of several elements.
        model->Changed();
        return OK;
    });
}

KVX_EXPORT int kvx_model_add_node(kvx_model* model, double x, double y, double z, size_t* index,
                                  kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        // Taken before the addition, as the count of old nodes is the index of the new one: in a
        // model with 10 nodes it becomes number 10. The same number names the node in a refusal.
        const std::size_t added = model->file.nodeCount();
        kvx::NodeRecord node;
        if (const int s = NodeFrom(added, x, y, z, 0, node, error)) return s;
        LoadError load;
        if (!kvx::AddNode(model->file, node, load)) return FromEditError(error, load);
        model->Changed();
        // Set after the polygons are rebuilt, so the caller gets an index only from a call that
        // succeeded.
        if (index != nullptr) *index = added;
        return OK;
    });
}

// Gives every field a defined value before the caller fills in its own. The zeroed counts and
// pointers describe an element without corners or byte lists, which ElementFrom accepts.
KVX_EXPORT void kvx_new_element_init(kvx_new_element* element) {
    if (element == nullptr) return;
    *element = {};
    element->type = 3;
}

KVX_EXPORT int kvx_model_add_element(kvx_model* model, const kvx_new_element* element,
                                     kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (element == nullptr) return Argument(error, "no element was given");
        kvx::NewElement added;
        // The new element's number is the present count, the place it takes at the end; messages
        // about it use that number.
        if (const int s = ElementFrom(*element, model->file.elements.size(), added, error)) {
            return s;
        }
        LoadError load;
        if (!kvx::AddElement(model->file, added, load)) return FromEditError(error, load);
        // Without this the list would lack an entry for the new element, and kvx_model_element
        // would read past its end.
        model->Changed();
        return OK;
    });
}

KVX_EXPORT int kvx_model_remove_element(kvx_model* model, size_t index, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (const int s = Index(index, model->file.elements.size(), "element", error)) return s;
        LoadError load;
        if (!kvx::RemoveElement(model->file, index, load)) return FromEditError(error, load);
        // Brings the list back to one polygon for each remaining element, in the same order;
        // otherwise a lookup by index could give the polygon of another element.
        model->Changed();
        return OK;
    });
}

// Makes a model from a plain description. The parts are checked and copied into wanted one after
// another, and the first bad one ends the call with *model still null. BuildModel sees the
// description after all of it has passed.
KVX_EXPORT int kvx_model_build(const kvx_new_model* parts, kvx_model** model, kvx_error* error) {
    return Guarded(error, [&] {
        if (parts == nullptr || model == nullptr) return Argument(error, "no model was described");
        *model = nullptr;
        if (parts->header_word > 0xFFFF) return Argument(error, "the header word has 16 bits");
        // A null pointer is fine for a part whose count is 0, so a caller can leave out what the
        // model does not have.
        if ((parts->texture_length != 0 && parts->texture == nullptr) ||
            (parts->insert_records != 0 && parts->inserts == nullptr) ||
            (parts->node_count != 0 && parts->nodes == nullptr) ||
            (parts->element_count != 0 && parts->elements == nullptr)) {
            return Argument(error, "a part of the model was counted but not given");
        }
        kvx::NewModel wanted;
        wanted.headerWord = static_cast<std::uint16_t>(parts->header_word);
        // Assigned by length, so the name needs no terminator and may contain zero bytes.
        if (parts->texture != nullptr) wanted.texture.assign(parts->texture, parts->texture_length);
        for (std::size_t i = 0; i < parts->insert_records; ++i) {
            std::array<std::uint8_t, kvx::INSERT_RECORD_SIZE> record;
            // The inserts are one packed run of bytes: record i starts at i times the record size,
            // the layout that kvx_model_insert reads back one record at a time.
            std::memcpy(record.data(), parts->inserts + kvx::INSERT_RECORD_SIZE * i, record.size());
            wanted.inserts.push_back(record);
        }
        for (std::size_t i = 0; i < parts->node_count; ++i) {
            const kvx_new_node& n = parts->nodes[i];
            kvx::NodeRecord node;
            if (const int s = NodeFrom(i, n.x, n.y, n.z, n.extra, node, error)) return s;
            wanted.nodes.push_back(node);
        }
        for (std::size_t i = 0; i < parts->element_count; ++i) {
            kvx::NewElement element;
            if (const int s = ElementFrom(parts->elements[i], i, element, error)) return s;
            wanted.elements.push_back(std::move(element));
        }
        kvx::ModelFile file;
        LoadError load;
        if (!kvx::BuildModel(wanted, file, load)) return FromEditError(error, load);
        return NewModel(std::move(file), model);
    });
}

// Has to be called before a caller changes single options. What is not set here stays zero: no
// time limit and no callbacks.
KVX_EXPORT void kvx_sequence_options_init(kvx_sequence_options* options) {
    if (options == nullptr) return;
    *options = {};
    // kvx_model_sequence compares this with its own size of the struct and refuses options that do
    // not match.
    options->size = sizeof *options;
    // Read from the core's own defaults, so the interface has no second copy of the number that
    // could drift away from it.
    options->memory_budget = kvx::SequencingOptions{}.memoryBudget;
    options->find_core = 1;
    options->prune = 1;
}

KVX_EXPORT int kvx_model_sequence(const kvx_model* model, const kvx_sequence_options* options,
                                  kvx_sequence** sequence, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (sequence == nullptr) return Argument(error, "nowhere to put the sequence");
        *sequence = nullptr;
        kvx_sequence_options given;
        // Defaults first, then the caller's options over them, so null options and freshly
        // initialised ones lead to the same search.
        kvx_sequence_options_init(&given);
        if (options != nullptr) {
            // Looked at before the other fields are copied: a wrong size means a struct that was
            // not initialised or has a different layout, and its other fields could not be relied
            // on.
            if (options->size != sizeof given) {
                return Argument(error, "the options were not made by kvx_sequence_options_init");
            }
            given = *options;
        }
        // The negated form refuses NaN along with negative numbers, because NaN >= 0 is false.
        if (!(given.time_limit >= 0)) return Argument(error, "a time limit is 0 or more seconds");
        using Duration = kvx::SequencingOptions::Duration;
        kvx::SequencingOptions search;
        search.pruneUnorderable = given.prune != 0;
        search.findCore = given.find_core != 0;
        search.maxSteps = given.max_steps;
        search.memoryBudget = given.memory_budget;
        search.prefault = kvx::platform::PrefaultForWriting;
        // Past the clock's range a limit is no limit.
        const double most = std::chrono::duration<double>(Duration::max()).count() / 2;
        // A limit of 0 leaves the core's default alone, and so does one above half the clock's
        // range, infinity included. Half, because the largest duration is rounded when turned into
        // a double, and a value close to it could overflow in the cast.
        if (given.time_limit > 0 && given.time_limit < most) {
            search.timeLimit = std::chrono::duration_cast<Duration>(
                std::chrono::duration<double>(given.time_limit));
            // A very small limit can be cut to zero ticks: 1e-12 seconds is 0 where a tick is a
            // nanosecond. One tick keeps it a positive limit.
            if (search.timeLimit <= Duration::zero()) search.timeLimit = Duration(1);
        }
        // The callback below writes through this plain pointer while the unique_ptr owns the
        // object, so an exception out of the search still frees it.
        auto* made = new kvx_sequence;
        std::unique_ptr<kvx_sequence> result(made);
        // When each callback was last called: they live as long as the search.
        Duration cancelAsked = Duration::min();
        // Duration::min() marks "not called yet". It is tested by itself, before the subtraction,
        // because elapsed minus the smallest duration would overflow.
        Duration progressTold = Duration::min();
        if (given.cancel != nullptr || given.progress != nullptr) {
            // Asked by the search while it runs; true ends it. Both callbacks have their own
            // clock, so a question about stopping does not delay a report. Installed only if the
            // caller gave at least one of them.
            search.shouldStop = [&](const kvx::SearchStats& stats, Duration elapsed) {
                if (given.progress != nullptr &&
                    (progressTold == Duration::min() || elapsed - progressTold >= PROGRESS_EVERY)) {
                    progressTold = elapsed;
                    given.progress(given.user, stats.attempts + stats.replayedAttempts,
                                   std::chrono::duration<double>(elapsed).count());
                }
                // If the first question comes at 0 ms, one at 15 ms is skipped and one at 22 ms is
                // passed on; the next is then due from 42 ms.
                if (given.cancel != nullptr &&
                    (cancelAsked == Duration::min() || elapsed - cancelAsked >= CANCEL_EVERY)) {
                    cancelAsked = elapsed;
                    // Set and not reset: after one yes, later calls go on returning true, even
                    // those that fall between two questions.
                    if (given.cancel(given.user) != 0) made->cancelled = true;
                }
                return made->cancelled;
            };
        }
        made->result = kvx::SequenceModel(model->file, model->polygons, search);
        const kvx::ModelSequencing& r = made->result;
        if (r.outcome == kvx::SequencingOutcome::TooManyElements) {
            made->sentence = kvx::TooManyElementsSentence(model->file.elements.size());
        } else if (r.outcome == kvx::SequencingOutcome::NoSequence) {
            // The elements at fault can be named only if a core was found. When that search was
            // switched off or found none, the general sentence has to do.
            made->sentence = r.coreSearch == kvx::CoreSearch::Found
                                 ? kvx::DescribeUnorderableCore(r.core)
                                 : std::string("the elements cannot be ordered");
        }
        *sequence = result.release();
        // KVX_OK also when there is no order or the search was stopped: those are outcomes, to be
        // read with kvx_sequence_summary_of.
        return OK;
    });
}

KVX_EXPORT void kvx_sequence_free(kvx_sequence* sequence) { delete sequence; }

KVX_EXPORT int kvx_sequence_summary_of(const kvx_sequence* sequence, kvx_sequence_summary* summary,
                                       kvx_error* error) {
    return Guarded(error, [&] {
        if (sequence == nullptr || summary == nullptr)
            return Argument(error, "no sequence was given");
        const kvx::ModelSequencing& r = sequence->result;
        kvx_sequence_summary& s = *summary;
        s = {};
        switch (r.outcome) {
            case kvx::SequencingOutcome::Found:
                s.outcome = KVX_FOUND;
                break;
            case kvx::SequencingOutcome::NoSequence:
                s.outcome = KVX_NO_SEQUENCE;
                break;
            case kvx::SequencingOutcome::TooManyElements:
                s.outcome = KVX_TOO_MANY_ELEMENTS;
                break;
            case kvx::SequencingOutcome::Stopped:
            case kvx::SequencingOutcome::NotSearched:
                // The core ends both of these without an answer; the flag set in the callback
                // decides whether the caller's wish or a limit is reported as the reason.
                s.outcome = sequence->cancelled ? KVX_CANCELLED : KVX_STOPPED;
                break;
        }
        // 0 unless a sequence was found, so a caller looping over the links up to this count asks
        // for none that kvx_sequence_link would refuse.
        s.element_count = r.outcome == kvx::SequencingOutcome::Found ? r.links.links.size() : 0;
        s.depth = r.depth;
        // Without a sequence the root is NO_LINK and not 0, as 0 is the number of a real element.
        s.root_element = r.outcome == kvx::SequencingOutcome::Found
                             ? static_cast<unsigned>(r.links.root)
                             : kvx::NO_LINK;
        s.tree_nodes = r.tree.nodes.size();
        s.tree_root = r.tree.root;
        // The same sum that the progress callback is given, so the last report and the summary
        // count alike.
        s.steps = r.stats.attempts + r.stats.replayedAttempts;
        s.seconds = std::chrono::duration<double>(r.elapsed).count();
        // Without a core both fields keep the zero from the reset above, and
        // kvx_sequence_core_member refuses any index.
        if (r.coreSearch == kvx::CoreSearch::Found) {
            s.core_size = r.core.members.size();
            s.core_reduced = r.core.reduced ? 1 : 0;
        }
        Put(s.sentence, sizeof s.sentence, sequence->sentence);
        return OK;
    });
}

KVX_EXPORT int kvx_sequence_link(const kvx_sequence* sequence, size_t element, unsigned* front,
                                 unsigned* back, kvx_error* error) {
    return Guarded(error, [&] {
        if (sequence == nullptr) return Argument(error, "no sequence was given");
        const kvx::StoredSequence& links = sequence->result.links;
        // Tested before the index, so the caller learns that there is no sequence and not merely
        // that the index is too large.
        if (sequence->result.outcome != kvx::SequencingOutcome::Found) {
            return Argument(error, "the search found no sequence, so there are no links");
        }
        if (const int s = Index(element, links.links.size(), "element", error)) return s;
        *front = static_cast<unsigned>(links.links[element].frontLink);
        *back = static_cast<unsigned>(links.links[element].backLink);
        return OK;
    });
}

KVX_EXPORT int kvx_sequence_tree_node(const kvx_sequence* sequence, size_t index, int32_t* element,
                                      int32_t* front, int32_t* back, kvx_error* error) {
    return Guarded(error, [&] {
        if (sequence == nullptr) return Argument(error, "no sequence was given");
        const kvx::SequenceTree& tree = sequence->result.tree;
        // The outcome is not asked about here: the number of nodes decides alone, and an empty
        // tree refuses any index.
        if (const int s = Index(index, tree.nodes.size(), "tree node", error)) return s;
        const kvx::SequenceTreeNode& node = tree.nodes[index];
        *element = node.element;
        *front = node.front;
        *back = node.back;
        return OK;
    });
}

KVX_EXPORT int kvx_sequence_core_member(const kvx_sequence* sequence, size_t index,
                                        int32_t* element, int32_t* cut_by, kvx_error* error) {
    return Guarded(error, [&] {
        if (sequence == nullptr) return Argument(error, "no sequence was given");
        const kvx::ModelSequencing& r = sequence->result;
        // Members count only when the core search succeeded; otherwise the size is taken as 0, in
        // step with core_size in the summary.
        const std::size_t size = r.coreSearch == kvx::CoreSearch::Found ? r.core.members.size() : 0;
        if (const int s = Index(index, size, "core member", error)) return s;
        *element = r.core.members[index].element;
        *cut_by = r.core.members[index].cutBy;
        return OK;
    });
}

KVX_EXPORT int kvx_model_store(kvx_model* model, const kvx_sequence* sequence, kvx_error* error) {
    return Guarded(error, [&] {
        if (const int s = ModelOrArgument(model, error)) return s;
        if (sequence == nullptr) return Argument(error, "no sequence was given");
        const kvx::ModelSequencing& r = sequence->result;
        if (r.outcome != kvx::SequencingOutcome::Found) {
            return Argument(error, "the search found no sequence to store");
        }
        // Links are stored by element number, so there must be one pair for each element of the
        // model: a sequence of 12 does not fit a model that has since grown to 13.
        if (r.links.links.size() != model->file.elements.size()) {
            return Argument(error, "the sequence is of " + std::to_string(r.links.links.size()) +
                                       " elements, the model has " +
                                       std::to_string(model->file.elements.size()));
        }
        // Links are all that is written here, so the polygon list is left as it is instead of
        // being rebuilt.
        kvx::StoreLinks(r.links, model->file);
        return OK;
    });
}

// A batch of one, so that single and multiple saves follow the same rules. The caller's error
// serves as an array with one entry, and a null model or path is refused there.
KVX_EXPORT int kvx_model_save(const kvx_model* model, const char* path, unsigned flags,
                              kvx_error* error) {
    const kvx_model* const models[] = {model};
    const char* const paths[] = {path};
    return kvx_save_many(models, paths, 1, flags, error);
}

// Works in two passes: first every output is declared and encoded, then the files are prepared and
// committed in batches. One file's refusal is noted in its own error and does not keep the others
// from being written.
KVX_EXPORT int kvx_save_many(const kvx_model* const* models, const char* const* paths, size_t count,
                             unsigned flags, kvx_error* errors) {
    std::vector<kvx_error> unasked;
    // The errors also steer the work, since the final status is read from them, so a caller who
    // wants none still needs an array behind the scenes. This allocation lies outside Guarded and
    // therefore has its own catch.
    if (errors == nullptr) {
        try {
            unasked.resize(count);
        } catch (const std::bad_alloc&) {
            return KVX_ERROR_MEMORY;
        }
        errors = unasked.data();
    }
    // Done here because Guarded is given null below and clears nothing.
    for (std::size_t i = 0; i < count; ++i) Clear(&errors[i]);
    const int status = Guarded(nullptr, [&] {
        if (count != 0 && (models == nullptr || paths == nullptr)) {
            for (std::size_t i = 0; i < count; ++i) Argument(&errors[i], "no models were given");
            return static_cast<int>(KVX_ERROR_ARGUMENT);
        }
        kvx::AtomicWriteOptions options;
        options.force = (flags & KVX_SAVE_FORCE) != 0;
        // Every output is declared first, so that two of them naming one
        // file are refused before anything is written.
        kvx::OutputStep step;
        std::vector<std::vector<std::uint8_t>> bytes(count);
        std::vector<bool> ready(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            if (models[i] == nullptr || paths[i] == nullptr) {
                Argument(&errors[i], "no model or no file name was given");
                continue;
            }
            std::string why;
            int number = 0;
            // A copy for each file, because errorNumber points to a local of this round and must
            // not be carried into the next.
            kvx::AtomicWriteOptions asked = options;
            asked.errorNumber = &number;
            if (step.AddOutput(paths[i], kvx::OutputStep::NO_INPUT, false, why, asked) !=
                kvx::OutputStep::Refusal::None) {
                FromWriteError(&errors[i], paths[i], why, number);
                continue;
            }
            bytes[i] = models[i]->file.Encode();
            // Marks the files that passed the first pass; the second skips the others, whose
            // errors are already filled in.
            ready[i] = true;
        }
        const std::size_t most = BatchSize();
        // With 10 files and 4 to a batch, the rounds cover 0 to 3, 4 to 7 and 8 to 9. The step
        // must be at least 1 for the loop to advance.
        for (std::size_t from = 0; from < count; from += most) {
            const std::size_t to = std::min(count, from + most);
            // Made at full size at once, since batch keeps pointers into it and a growing vector
            // would move its entries.
            std::vector<kvx::PreparedReplacement> prepared(to - from);
            std::vector<kvx::PreparedReplacement*> batch;
            std::vector<std::size_t> owners;
            for (std::size_t i = from; i < to; ++i) {
                if (!ready[i]) continue;
                std::string why;
                int number = 0;
                kvx::AtomicWriteOptions asked = options;
                asked.errorNumber = &number;
                if (!step.Prepare(paths[i], bytes[i], why, asked, prepared[i - from])) {
                    FromWriteError(&errors[i], paths[i], why, number);
                    continue;
                }
                // Swapping with an empty vector gives the memory back now; clear() would keep it
                // reserved until the whole save ends.
                std::vector<std::uint8_t>().swap(bytes[i]);
                batch.push_back(&prepared[i - from]);
                // Ties a place in the batch to the caller's index. If file 5 fails to prepare in a
                // batch starting at 4, owners is 4, 6, 7, and place 1 of the commit's answer is
                // about file 6.
                owners.push_back(i);
            }
            std::vector<int> numbers;
            // Answers one text for each entry of the batch, empty where the replacement succeeded,
            // with the system's number at the same place in numbers.
            const std::vector<std::string> failed = kvx::CommitReplacements(batch, &numbers);
            for (std::size_t k = 0; k < owners.size(); ++k) {
                if (!failed[k].empty()) {
                    FromWriteError(&errors[owners[k]], paths[owners[k]], failed[k], numbers[k]);
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            // The first failure in the caller's order becomes the status of the whole call; the
            // others are found in their own errors.
            if (errors[i].status != KVX_OK) return errors[i].status;
        }
        return OK;
    });
    // Single files fail with an argument, system or refused status, so these two come from an
    // exception that cut the work short.
    if (status == KVX_ERROR_MEMORY || status == KVX_ERROR_INTERNAL) {
        // Which of them were written is not known: each is told.
        for (std::size_t i = 0; i < count; ++i) {
            // A file that already has its own reason keeps it.
            if (errors[i].status == KVX_OK) {
                Fail(&errors[i], static_cast<kvx_status>(status),
                     status == KVX_ERROR_MEMORY ? "out of memory" : "internal error");
            }
        }
    }
    return status;
}

}  // extern "C"
