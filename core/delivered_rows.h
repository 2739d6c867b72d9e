#pragma once
// The rows a load has delivered, known by rowid and values together, so that a row found
// again elsewhere (a copy on a page cut off from its tree) is not delivered twice, while
// a different row that carries a rowid already seen (a damaged rowid, an older version
// of the row) still is. Each row costs one 64-bit fingerprint.

#include <cstdint>
#include <unordered_set>

#include "core/key_set.h"
#include "core/row.h"

namespace pw {

class DeliveredRows {
  public:
    // Notes a row of the walk; walk rows are never left out.
    void Add(const RowView& row) {
        walk_.Add(Fingerprint(row));
        sealed_ = false;
    }
    // Notes a row found elsewhere; false when the same row was delivered already.
    bool Insert(const RowView& row);

    static uint64_t Fingerprint(const RowView& row);

  private:
    KeySet walk_;
    bool sealed_ = true;
    std::unordered_set<uint64_t> later_;
};

}  // namespace pw
