#pragma once
// What a build of the rebuilt database is asked to write. The window makes it from its
// check boxes, the console from its arguments; the build reads nothing else of theirs.

#include <cstdint>
#include <string>
#include <vector>

#include "core/schema.h"

namespace pw {

struct RepairRequest {
    // Per kind, the positions in the engine's lists of the objects to write, in the
    // order they go in (the tree's order).
    std::vector<int64_t> objects[kObjectKinds];
    // Empty: "Repaired_" + the source's name, beside the source.
    std::string outputPath;
    // An output that exists already is replaced only when this is set; otherwise the
    // build declines and touches nothing.
    bool replaceExisting = false;
    // Each written table with deleted rows is followed by a table of them.
    bool deletedRows = false;
    // ... and each with rows of earlier versions (a log or journal) by a table of them,
    // after a first column "version".
    bool historyRows = false;

    std::vector<int64_t>& Objects(ObjectKind kind) { return objects[static_cast<int>(kind)]; }
    const std::vector<int64_t>& Objects(ObjectKind kind) const {
        return objects[static_cast<int>(kind)];
    }
};

}  // namespace pw
