#include "testkit/hostile_family.h"

#include <utility>

#include "testkit/bench_models.h"
#include "testkit/sample_models.h"

namespace kvx::bench {

std::vector<HostileModel> HostileFamily() {
    std::vector<HostileModel> family;
    // Ring faces around four quadrilaterals that block each other: 24, 30,
    // 60 and 120 ring faces, then 40 to 244 elements in all.
    for (const int sides : {18, 24, 30, 34, 60, 94, 120, 194, 238}) {
        family.push_back(
            {"BLK" + std::to_string(sides), [sides] { return BlockedCrossings(sides); }});
    }
    // Several blocked groups on top of each other, whose planes cut across
    // the groups: 40 to 144 elements (their corners take most of the 255
    // nodes). Each ring face shares its plane with the faces above and
    // below it, so that no face can be set aside on its own.
    for (const auto& size : {std::pair{24, 2}, std::pair{60, 2}, std::pair{4, 4}, std::pair{6, 6},
                             std::pair{8, 9}, std::pair{10, 6}, std::pair{12, 8}}) {
        // Named copies: clang 14 cannot capture structured bindings.
        const int sides = size.first;
        const int copies = size.second;
        family.push_back({"STK" + std::to_string(sides) + "X" + std::to_string(copies),
                          [sides, copies] { return BlockedStack(sides, copies); }});
    }
    // An arc whose every order fails before a far wall succeeds at the top.
    for (const int arc : {37, 60}) {
        family.push_back({"LATE" + std::to_string(arc), [arc] { return LateSeparator(arc); }});
    }
    // A crossing pair inside a ring of tiles, and the same pair separated.
    for (const int sides : {36, 58}) {
        family.push_back(
            {"CROSS" + std::to_string(sides), [sides] { return writer::CrossingInShell(sides); }});
        family.push_back(
            {"SEP" + std::to_string(sides), [sides] { return writer::SeparatedInShell(sides); }});
    }
    // Blocked separators around a crossing pair, each split off by a plane
    // of its own: every subset of them is a sub-list.
    for (const int pairs : {4, 6, 8, 12, 16, 20, 22, 30, 40}) {
        family.push_back(
            {"BSEP" + std::to_string(pairs), [pairs] { return BlockedSeparators(pairs); }});
    }
    // The same with one rescue, tried last at the top: the model has a tree,
    // found only once every subset of the pairs has failed.
    for (const int pairs : {4, 8, 12, 16, 20, 30, 40, 48}) {
        family.push_back(
            {"BSEPR" + std::to_string(pairs), [pairs] { return BlockedSeparatorsRescued(pairs); }});
    }
    // Implication chains: each unsatisfiable one with a rescue tried last
    // at the top (a tree) and without (none), and each satisfiable one with
    // a rescue; then the same on a core of three elements that cut each
    // other's planes in a cycle; then the largest with stored planes as
    // padding, to 255 elements.
    for (const bool cycle : {false, true}) {
        for (const int variables : {4, 6, 8, 10, 12, 14, 16, 18, 20}) {
            const std::string k = (cycle ? "CY" : "CH") + std::to_string(variables);
            family.push_back({k + "R", [variables, cycle] {
                                  return ImplicationChain(variables, false, true, cycle);
                              }});
            family.push_back({k + "N", [variables, cycle] {
                                  return ImplicationChain(variables, false, false, cycle);
                              }});
            family.push_back({k + "S", [variables, cycle] {
                                  return ImplicationChain(variables, true, true, cycle);
                              }});
        }
    }
    family.push_back({"CH20RP", [] { return ImplicationChain(20, false, true, false, 190); }});
    family.push_back({"CY20RP", [] { return ImplicationChain(20, false, true, true, 189); }});
    // Random clutter that makes the search try many splitters: the slowest
    // of the first 400 seeds of RandomClutter (hostile_bench --clutter 400).
    for (const int seed : {6, 130, 175, 179}) {
        family.push_back({"CLUT" + std::to_string(seed),
                          [seed] { return RandomClutter(static_cast<std::uint32_t>(seed)); }});
    }
    return family;
}

}  // namespace kvx::bench
