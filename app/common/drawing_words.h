// The words a picture or a page of a model carries about the order it is
// drawn in, said once for kvx render, kvx view and the browser's page.
#pragma once

#include <kvx/sequence/link_table.h>
#include <kvx/sequence/painter_order.h>

#include <string>

namespace kvx {

// Why the stored order is not what is drawn, in one short clause: "no
// stored order yet" for a model never sequenced, otherwise "stored order
// broken (element 2 is linked twice)". walk is the stored sequence's walk,
// which did not complete.
std::string StoredOrderClause(const StoredSequence& sequence, const PainterOrder& walk);

// The one sentence a picture or page carries, and its message says, when it
// does not show the stored sequence: the stored order's clause, why there
// is no sequence at all, and what is drawn instead ("no stored order yet:
// drawn in the computed order"; "stored order broken (...); cannot be
// sequenced: ...; drawn in index order"). Empty when both reasons are.
std::string DrawingNotice(const std::string& storedClause, const std::string& unsequenceable,
                          const std::string& drawnIn);

}  // namespace kvx
