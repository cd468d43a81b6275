// Models the benchmarks run on, all made by our own model writer: large
// ones for loading, saving and the relation table, and ones that make the
// plain search backtrack heavily.
#pragma once

#include <kvx/geometry/polygon_set.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/model/model_file.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/model_builder.h"

namespace kvx::bench {

// A closed convex solid of bands x segments faces around the z axis:
// triangles at the poles, quadrilaterals between (255 faces for 17 x 15).
writer::Model ConvexSolid(int bands, int segments, int radius);
// The 255-element model of the benchmarks: ConvexSolid(17, 15, 100), 242
// nodes. Its integer corners leave many faces slightly off their planes,
// so the relation table is not trivial, but the search never backtracks.
writer::Model Solid255();
// An arc of `arc` faces around two quadrilaterals that cut each other's
// planes, and beyond the arc a wall whose plane separates the two. The wall
// is in front of every arc face, so each sub-list that an arc face splits off
// lacks it and fails; the plain search tries every order of the arc before
// it tries the wall at the top, then succeeds.
writer::Model LateSeparator(int arc);
// A prism of `sides` small faces (small, so that rounding lets no face cut
// another) around four quadrilaterals: elements sides + 2 and sides + 3
// cut each other's planes, separated only by element sides + 4, which
// element sides + 5 cuts; sides + 4 and sides + 5 cut each other's planes,
// separated only by sides + 2. No inner element can ever split, so a
// search that knows no better tries the prism faces in every order. Past
// 119 sides (an odd count rounds down) the prism is a band of triangles
// on half as many corners per rim, so that the nodes fit in one byte.
writer::Model BlockedCrossings(int sides);
// copies of BlockedCrossings(sides) stacked along z, 100 apart: the planes
// of each copy's inner quadrilaterals cut those of every other copy. The
// nodes must fit in one byte: 16 per copy and two per side (one per side
// in the band of triangles).
writer::Model BlockedStack(int sides, int copies);
// A crossing pair at the origin (a quadrilateral in the plane x = 0 below
// one in y = 0) and, on a circle of radius about 28000 around it, `pairs`
// blocked separators: a triangle in z = 60, which separates the crossing
// pair, and beside it a tall triangle in a vertical plane through the
// origin, which cuts z = 60 and whose plane the crossing pair cuts. Each
// pair has a stored plane of its own that keeps it on one side and
// everything else on the other, and cuts nothing. The model has no tree,
// but every stored plane splits off its pair, so a search that remembers
// sub-lists meets every subset of the pairs. At most 40 pairs, so that the
// nodes (8 + 5 a pair) fit in one byte.
writer::Model BlockedSeparators(int pairs);
// BlockedSeparators(pairs) laid out so that one more element, the rescue,
// can part the crossing pair: the pairs lie within 88 degrees of the -x
// axis on a circle of radius 30000, their blockers only 6 high, and each
// stored plane leans so that the rescue, a small triangle far out along -x
// and below whose plane nothing cuts, lies with the pair it splits off.
// So every sub-list a stored plane splits off the rest lacks the rescue
// and has no tree, as in BlockedSeparators; the rescue, which has the
// first quadrilateral alone behind it, is the least balanced splitter and
// the last one tried at the top, where it succeeds. At most 48 pairs, so
// that the nodes (11 + 5 a pair) fit in one byte.
writer::Model BlockedSeparatorsRescued(int pairs);
// An implication chain as a puzzle: the crossing pair of
// BlockedSeparators and its separator in z = 60, which blockers cut, and
// for each of the variables a pair of triangles whose planes put each
// other on the far side of the pair (x and not x: at most one of them can
// split the list above the separator). Each blocker is parted from the
// pair by the planes of its clause's literals: x[0], not x[i] or x[i + 1]
// for each i, and, unless satisfiable, not x[last]. So the sub-list with
// the pair has a tree exactly when the clauses can be satisfied, and a
// search that knows only which clauses are lost meets most partial
// assignments. With rescued, one more triangle far out, tried last at the
// top, parts the pair, and the model has a tree. With cycle, the core is
// three quadrilaterals that cut each other's planes in a cycle instead of
// the pair (no crossing pair anywhere). padding stored planes that the
// core cuts come last but for the rescue. Up to 20 variables: past that
// the coordinates leave no room for the blockers.
writer::Model ImplicationChain(int variables, bool satisfiable, bool rescued, bool cycle = false,
                               int padding = 0);
// count triangles (at most 84: three nodes each) of corners within size of
// a centre within spread of the origin, drawn from seed: most such soups
// fail or succeed at once, a few take the search a good while.
writer::Model TriangleSoup(int count, int spread, int size, std::uint32_t seed);
// 80 triangles of corners within 100 of centres within 2000 of the origin,
// drawn from seed: random clutter, of which a few seeds make the search
// with pruning try many splitters (hostile_bench --clutter finds them).
writer::Model RandomClutter(std::uint32_t seed);
// A box whose faces each carry many sub-element records (count in all).
writer::Model ManySubRecords(int count);

// A model taken through the loader and the geometry, as kvxseq takes it.
struct PreparedModel {
    ModelFile model;
    PolygonList polygons;
    RelationTable table;
    std::vector<std::int32_t> list;  // 0 .. N-1
};
// False when the bytes do not load.
bool Prepare(const writer::Bytes& bytes, PreparedModel& prepared);

}  // namespace kvx::bench
