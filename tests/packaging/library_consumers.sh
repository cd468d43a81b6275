#!/usr/bin/env bash
# Another project using the core library, the three ways it can: against an
# installed kvx through find_package and through pkg-config, and beside it
# through add_subdirectory without any of the optional libraries. Each builds
# examples/sequence_model and
# runs it on a sample. Through pkg-config the consumer names the standard
# itself: one on a later standard keeps it, one on C++17 is told first that
# the headers need C++20.
# Usage: tests/packaging/library_consumers.sh [SCRATCH]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:-$(mktemp -d)}
jobs=${JOBS:-4}
sample=$repo/samples/HOUSE.KVX
expected="$sample: root [0-9]+, depth 8$"

check_run() {  # check_run WHAT PROGRAM
    local output
    output=$("$2" "$sample")
    if ! grep -Eq "$expected" <<<"$output"; then
        echo "FAIL: $1: sequence_model printed: $output" >&2
        exit 1
    fi
    echo "ok: $1: $output"
}

# The library alone, installed into a scratch prefix.
cmake -S "$repo" -B "$scratch/library" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DKVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$scratch/library" -j "$jobs" --target kvxformat kvxio >/dev/null
for component in format io; do
    cmake --install "$scratch/library" --component $component --prefix "$scratch/prefix" >/dev/null
done

cmake -S "$repo/examples/sequence_model" -B "$scratch/found" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
    >/dev/null
cmake --build "$scratch/found" -j "$jobs" >/dev/null
check_run "find_package(kvx CONFIG)" "$scratch/found/sequence_model"

pc_dir=$(dirname "$(find "$scratch/prefix" -name kvx.pc)")
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -o "$scratch/pkg-config-example" "$repo/examples/sequence_model/sequence_model.cpp" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kvx)
check_run "pkg-config kvx" "$scratch/pkg-config-example"
# A consumer on a later standard than the headers need: kvx.pc's flags come
# after its own and must not take it back to C++20.
printf '#include <kvx/sequence/model_sequencing.h>\nstatic_assert(__cplusplus > 202002L);\n' \
    >"$scratch/later-standard.cpp"
# shellcheck disable=SC2046  # the flags are words
if ! c++ -std=c++2b -fsyntax-only "$scratch/later-standard.cpp" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags kvx); then
    echo "FAIL: pkg-config kvx's flags change a C++23 consumer's standard" >&2
    exit 1
fi
echo "ok: a C++23 consumer keeps its standard with pkg-config kvx's flags"
# One on an earlier standard is told, first, what the headers need.
# shellcheck disable=SC2046  # the flags are words
if c++ -std=c++17 -fsyntax-only "$scratch/later-standard.cpp" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags kvx) 2>"$scratch/c++17.log"; then
    echo "FAIL: a C++17 consumer compiled the headers" >&2
    exit 1
fi
if ! grep -m 1 'error' "$scratch/c++17.log" | grep -q 'kvx needs C++20'; then
    echo "FAIL: a C++17 consumer's first error is not 'kvx needs C++20':" >&2
    cat "$scratch/c++17.log" >&2
    exit 1
fi
echo "ok: a C++17 consumer is told that kvx needs C++20"

# Every installed header compiles on its own: it needs no header that was
# left out of the installation.
include_dir=$scratch/prefix/include
# shellcheck disable=SC2207  # the flags are words
pc_flags=($(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags kvx))
while IFS= read -r header; do
    name=${header#"$include_dir"/}
    if ! printf '#include <%s>\n' "$name" | c++ -std=c++20 "${pc_flags[@]}" -fsyntax-only -x c++ -; then
        echo "FAIL: the installed $name does not compile on its own" >&2
        exit 1
    fi
done < <(find "$include_dir/kvx" -name '*.h' | sort)
echo "ok: every installed header compiles on its own, included as <kvx/...>"
if find "$include_dir/kvx" -path '*/internal/*' | grep -q .; then
    echo "FAIL: the search's internal headers were installed" >&2
    exit 1
fi

# The format's component alone is a whole package: kvx::format is found
# without kvx::io, and a program that has a model's bytes links it alone.
cmake --install "$scratch/library" --component format --prefix "$scratch/format-only" >/dev/null
if find "$scratch/format-only" -path '*/kvx/io/*' -o -name 'libkvxio*' | grep -q .; then
    echo "FAIL: the format's component installs kvx::io's files" >&2
    exit 1
fi
mkdir -p "$scratch/format-consumer"
cat >"$scratch/format-consumer/CMakeLists.txt" <<'FORMAT'
cmake_minimum_required(VERSION 3.25)
project(format_consumer LANGUAGES CXX)
find_package(kvx 1 CONFIG REQUIRED)
if(TARGET kvx::io OR TARGET kvx::core)
  message(FATAL_ERROR "kvx::io or kvx::core found without their component")
endif()
add_executable(format_consumer main.cpp)
target_link_libraries(format_consumer PRIVATE kvx::format)
FORMAT
cat >"$scratch/format-consumer/main.cpp" <<'FORMAT'
#include <kvx/model/model_file.h>
#include <kvx/sequence/model_sequencing.h>

#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
    std::ifstream in(argc > 1 ? argv[1] : "", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    kvx::ModelFile model;
    kvx::LoadError error;
    if (!model.LoadImage(std::move(bytes), error)) return 1;
    return kvx::SequenceModel(model).outcome == kvx::SequencingOutcome::Found ? 0 : 1;
}
FORMAT
cmake -S "$scratch/format-consumer" -B "$scratch/format-consumer/build" \
    -DCMAKE_PREFIX_PATH="$scratch/format-only" >/dev/null
cmake --build "$scratch/format-consumer/build" -j "$jobs" >/dev/null
if ! "$scratch/format-consumer/build/format_consumer" "$sample"; then
    echo "FAIL: a consumer of kvx::format alone" >&2
    exit 1
fi
echo "ok: the format's component alone: kvx::format, without kvx::io"

# A consumer with folders of the same names as ours: its own
# model/model_file.h is found as "model/model_file.h", ours as <kvx/...>.
own=$scratch/own-folders
mkdir -p "$own/model"
printf 'inline int OwnModelFile() { return 7; }\n' >"$own/model/model_file.h"
cat >"$own/main.cpp" <<'OWN'
#include "model/model_file.h"

#include <kvx/io/whole_file.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/model_sequencing.h>

int main(int argc, char** argv) {
    std::vector<std::uint8_t> bytes;
    kvx::platform::ReadFault fault;
    kvx::ModelFile model;
    kvx::LoadError error;
    if (argc < 2 || !kvx::platform::ReadWholeFile(argv[1], bytes, fault) ||
        !model.LoadImage(std::move(bytes), error)) {
        return 1;
    }
    return OwnModelFile() == 7 && kvx::SequenceModel(model).outcome ==
                                      kvx::SequencingOutcome::Found ? 0 : 1;
}
OWN
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -I"$own" -o "$own/own-folders" "$own/main.cpp" \
    $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kvx)
if ! "$own/own-folders" "$sample"; then
    echo "FAIL: a consumer with its own model/model_file.h" >&2
    exit 1
fi
echo "ok: a consumer with its own model/model_file.h"

# Beside it in a parent project, as if cairo, nlohmann-json, GoogleTest
# and Google Benchmark were all missing; the parent keeps its own build type.
mkdir -p "$scratch/parent"
cat >"$scratch/parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
add_subdirectory("$repo" kvx)
add_subdirectory("$repo/examples/sequence_model" example)
if(CMAKE_BUILD_TYPE)
  message(FATAL_ERROR "the parent's build type was set to \${CMAKE_BUILD_TYPE}")
endif()
PARENT
cmake -S "$scratch/parent" -B "$scratch/parent/build" \
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null 2>"$scratch/parent/configure.err" ||
    { cat "$scratch/parent/configure.err" >&2; exit 1; }
cmake --build "$scratch/parent/build" -j "$jobs" --target sequence_model >/dev/null
check_run "add_subdirectory" "$scratch/parent/build/example/sequence_model"
