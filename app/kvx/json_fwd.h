// The JSON type of kvx's documents, declared: enough for a header that
// passes documents by reference or names them in a declaration. A file that
// builds or reads documents includes app/kvx/json.h, which defines it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace kvx::tool {

// The bytes of n values of T; throws as std::allocator does when memory
// cannot even count them.
template <class T>
std::size_t JsonBytes(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return n * sizeof(T);
}

// What std::allocator does, under a name of this program's: it makes Json
// a type of its own, so that the work list's allocator below may be
// specialized without touching any other program's JSON.
template <class T>
struct JsonAllocator {
    using value_type = T;
    JsonAllocator() = default;
    template <class U>
    constexpr JsonAllocator(const JsonAllocator<U>& /*unused*/) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(JsonBytes<T>(n))); }
    void deallocate(T* p, std::size_t /*n*/) noexcept { ::operator delete(p); }
    friend constexpr bool operator==(const JsonAllocator& /*a*/,
                                     const JsonAllocator& /*b*/) noexcept {
        return true;
    }
};

using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, double, JsonAllocator>;

// Memory for a document's work list while it is destroyed: from the
// allocator, else from the room HoldMemoryReserve set aside; bad_alloc
// when neither has it.
void* TakeJsonWork(std::size_t bytes);
void GiveJsonWork(void* block, std::size_t bytes) noexcept;

}  // namespace kvx::tool

// Only Json's destructor keeps its values in a std::vector with the default
// allocator (nlohmann's own vectors take JsonAllocator), so this reaches
// that work list and nothing else (app/kvx/json.h defines its calls). It is
// declared with Json, so that no file can use that allocator without it.
template <>
class std::allocator<kvx::tool::Json> {
public:
    using value_type = kvx::tool::Json;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    constexpr allocator() noexcept = default;
    template <class U>
    constexpr allocator(const allocator<U>& /*unused*/) noexcept {}

    value_type* allocate(std::size_t n);
    void deallocate(value_type* p, std::size_t n) noexcept;
    friend constexpr bool operator==(const allocator& /*a*/, const allocator& /*b*/) noexcept {
        return true;
    }
};
