// Models made by our own code: the bundled samples and generated fixtures.
#pragma once

#include "testkit/model_builder.h"

namespace kvx::writer {

// Appends a quadrilateral or triangle over the corners, ordered so that its
// plane faces the direction (dx, dy, dz); one or two corners are added as given.
void AddFacing(Model& model, std::vector<std::uint8_t> corners, int dx, int dy, int dz);
// Appends the faces of an axis-aligned box, each facing outwards; open
// lists which faces to leave out ("-z" for the floor, "+z" for the top ...).
void AddBox(Model& model, std::int16_t x0, std::int16_t y0, std::int16_t z0, std::int16_t x1,
            std::int16_t y1, std::int16_t z1, const std::string& open = "");

Model Cube();          // a closed convex solid
Model House();         // walls, an overhanging roof and a chimney
Model Ship();          // a hull with a cabin and a mast, all boxes
Model WarpedQuad();    // a box whose top has a corner off its plane
Model CrossingPair();  // two quadrilaterals passing through each other
// A ring of `sides` outward-facing tiles and two caps (each with every other
// element behind it) around two quadrilaterals that pass through each other:
// sides + 4 elements (the last two the crossing pair), never sequenceable,
// and the plain search backtracks through every order of the ring. At most
// 60 sides (node indices are bytes).
Model CrossingInShell(int sides);
// The same ring around three parallel quadrilaterals, the middle one between
// the other two: sides + 5 elements, sequenceable without backtracking. At
// most 59 sides.
Model SeparatedInShell(int sides);

}  // namespace kvx::writer
