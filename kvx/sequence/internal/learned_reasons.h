// Why sub-lists failed, kept so that a failure closes every other sub-list
// that fails for the same reason, as a satisfiability solver keeps the
// clauses it learns from its conflicts.
//
// A reason is a part r of the list and a core c within it. It is sound
// when r has no tree and c is empty, or when each member of r either has
// its plane cut by a member of r or, tried as a splitter in r, fails on a
// side that holds a sound reason (r', c') with c within c' which is a
// reason of that side. It is a reason of a sub-list t that holds r when
// every member of t outside r that separates two members of r has its
// plane cut by a member of c.
//
// Why t then has no tree: in a tree of t take the deepest node whose
// sub-list holds all of r. With c empty, each node outside r above it has
// all of r on one side, and putting that child in its place leaves a tree
// of r, which has none. Otherwise the node's splitter is in r: one outside
// would separate two members of r while a member of c cuts its plane; and
// it is not one cut by a member of r, all present. So it was tried in r,
// and its side there holds r', which is a reason of the node's side in t
// too (a member of t outside r separating two of r' separates two of r,
// and a member of c, within c', cuts it), so by the same argument, on
// fewer members, that side has no tree.
#pragma once

#include <kvx/sequence/element_set.h>
#include <kvx/sequence/internal/element_set_hash.h>
#include <kvx/sequence/internal/plane_masks.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx {

// The planes of members of s that separate two members of part.
template <std::size_t W>
ElementSet SeparatorsOf(const PlaneMasks& masks, const ElementSet& part, const ElementSet& s) {
    masks.TransposeSides();
    ElementSet inFront{};
    ElementSet behind{};
    ForEach<W>(part, [&](std::size_t q) {
        inFront = Or<W>(inFront, masks.inFrontOf[q]);
        behind = Or<W>(behind, masks.behind[q]);
    });
    return And<W>(And<W>(inFront, behind), s);
}

struct Reason {
    ElementSet members{};
    ElementSet core{};
};

// The planes of members of s that are cut by a member of c.
template <std::size_t W>
ElementSet CutBy(const PlaneMasks& masks, const ElementSet& c, const ElementSet& s) {
    ElementSet cut{};
    ForEach<W>(c, [&](std::size_t m) { cut = Or<W>(cut, masks.cuts[m]); });
    return And<W>(cut, s);
}

class LearnedReasons {
public:
    static constexpr std::uint32_t NONE = 0x3FFFFFFFU;

    // words: of an ElementSet that the list fills (1 to 4); budget: bytes,
    // for the reasons and their index.
    LearnedReasons(std::size_t words, std::size_t budget) : words_(words), budget_(budget) {}

    // Keeps reason, a reason of some sub-list of the list of masks, unless
    // it is kept already; its id, or NONE when there is no room. W must be
    // the words given at construction, here and in Closing.
    template <std::size_t W>
    std::uint32_t Add(const PlaneMasks& masks, const Reason& reason) {
        assert(W == words_);
        const std::uint64_t hash = HashOf<W>(reason.members) ^ (HashOf<W>(reason.core) >> 1);
        if (!slots_.empty()) {
            for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
                const std::uint32_t id = slots_[i];
                if (id == NONE) break;
                if (Same<W>(reasons_[id].reason.members, reason.members) &&
                    Same<W>(reasons_[id].reason.core, reason.core)) {
                    return id;
                }
            }
        }
        if (!Room()) return NONE;
        const ElementSet everyone = FirstPositions(masks.front.size());
        const auto id = static_cast<std::uint32_t>(reasons_.size());
        const ElementSet excused = Or<W>(reason.members, CutBy<W>(masks, reason.core, everyone));
        const ElementSet separators =
            AndNot<W>(SeparatorsOf<W>(masks, reason.members, everyone), excused);
        reasons_.push_back({reason, hash});
        // What the look for a closing reason reads, side by side.
        for (std::size_t w = 0; w < W; ++w) scan_.push_back(reason.members[w]);
        for (std::size_t w = 0; w < W; ++w) scan_.push_back(separators[w]);
        Place(id, hash);
        return id;
    }

    const Reason& Get(std::uint32_t id) const { return reasons_[id].reason; }

    // A kept reason that closes s, looked for among the few that closed
    // sub-lists last and the latest added: its id, or NONE. Looking
    // through every one would cost more than most sub-lists do; the
    // reasons of the search's latest conflicts are the ones it meets again.
    // Looking further back than the first few is paid from a credit that
    // each sub-list closed earns, so that what looking costs stays within
    // a few checks a sub-list plus a share of what it closed: a search
    // whose reasons seldom close anything spends little on them.
    template <std::size_t W>
    std::uint32_t Closing(const ElementSet& s) {
        assert(W == words_);
        const auto closes = [&](std::uint32_t id) {
            const std::uint64_t* members = scan_.data() + 2 * W * id;
            const std::uint64_t* separators = members + W;
            std::uint64_t miss = 0;
            for (std::size_t w = 0; w < W; ++w) {
                miss |= (members[w] & ~s[w]) | (s[w] & separators[w]);
            }
            return miss == 0;
        };
        for (const std::uint32_t id : recent_) {
            if (closes(id)) {
                Recent(id);
                Closed();
                return id;
            }
        }
        const std::size_t latest = std::min(LATEST, FIRST_LATEST + credit_);
        const std::size_t oldest = reasons_.size() > latest ? reasons_.size() - latest : 0;
        std::size_t id = reasons_.size();
        const auto pay = [&] {
            const std::size_t looked = reasons_.size() - id;
            credit_ -= std::min(credit_, looked > FIRST_LATEST ? looked - FIRST_LATEST : 0);
        };
        while (id-- > oldest) {
            if (closes(static_cast<std::uint32_t>(id))) {
                pay();
                Recent(static_cast<std::uint32_t>(id));
                Closed();
                return static_cast<std::uint32_t>(id);
            }
        }
        id = oldest;
        pay();
        return NONE;
    }

    std::size_t Bytes() const {
        return reasons_.capacity() * (sizeof(Kept) + 2 * words_ * sizeof(std::uint64_t)) +
               slots_.capacity() * sizeof(std::uint32_t) +
               recent_.capacity() * sizeof(std::uint32_t);
    }
    std::size_t Count() const { return reasons_.size(); }

private:
    struct Kept {
        Reason reason;
        std::uint64_t hash;
    };
    // How many reasons are looked through for one sub-list: those that
    // closed one last, and the latest added.
    static constexpr std::size_t RECENT = 16;
    static constexpr std::size_t FIRST_LATEST = 16;
    static constexpr std::size_t LATEST = 4096;
    // What a sub-list closed adds to the credit, and the most it holds, so
    // that a search past the part where its reasons paid soon stops
    // looking far.
    static constexpr std::size_t CREDIT = 512;
    static constexpr std::size_t MOST_CREDIT = 4 * LATEST;

    void Closed() { credit_ = std::min(MOST_CREDIT, credit_ + CREDIT); }

    // Grows the reasons and their index within the budget, if they must.
    bool Room() {
        const std::size_t count = reasons_.size() + 1;
        const std::size_t reasonCapacity = reasons_.capacity() >= count
                                               ? reasons_.capacity()
                                               : std::max<std::size_t>(64, 2 * reasons_.capacity());
        // The index is kept at most half full.
        const std::size_t slotCount = slots_.size() >= 2 * count
                                          ? slots_.size()
                                          : std::max<std::size_t>(128, 2 * slots_.size());
        const std::size_t after =
            reasonCapacity * (sizeof(Kept) + 2 * words_ * sizeof(std::uint64_t)) +
            slotCount * sizeof(std::uint32_t) + RECENT * sizeof(std::uint32_t);
        // Growing holds the old storage beside the new for a moment.
        if (after + Bytes() > budget_) return false;
        if (recent_.capacity() < RECENT) recent_.reserve(RECENT);
        reasons_.reserve(reasonCapacity);
        scan_.reserve(reasonCapacity * 2 * words_);
        if (slotCount != slots_.size()) {
            slots_.assign(slotCount, NONE);
            for (std::size_t id = 0; id < reasons_.size(); ++id) {
                Place(static_cast<std::uint32_t>(id), reasons_[id].hash);
            }
        }
        return true;
    }
    void Place(std::uint32_t id, std::uint64_t hash) {
        std::size_t i = hash & (slots_.size() - 1);
        while (slots_[i] != NONE) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = id;
    }
    // Puts id first among the recent ones.
    void Recent(std::uint32_t id) {
        auto at = std::find(recent_.begin(), recent_.end(), id);
        if (at == recent_.end()) {
            if (recent_.size() < RECENT) {
                recent_.push_back(id);
            } else {
                recent_.back() = id;
            }
            at = recent_.end() - 1;
        }
        std::rotate(recent_.begin(), at, at + 1);
    }

    std::size_t words_;
    std::size_t budget_;
    std::vector<Kept> reasons_;
    // Per reason, its members and then the planes outside it that separate
    // two of its members and that no member of its core cuts: a sub-list
    // holding one of those is not closed by it. words_ words each.
    std::vector<std::uint64_t> scan_;
    std::vector<std::uint32_t> slots_;   // ids by hash, NONE where free
    std::vector<std::uint32_t> recent_;  // ids, latest first
    std::size_t credit_ = 0;             // reasons that may be looked through beyond the first
};

}  // namespace kvx
