#pragma once
// The rowids a load has delivered, so that rows found again elsewhere (a page cut off
// from its tree that still holds copies) are not delivered twice. A walk delivers rowids
// in ascending order, mostly one after another, so they are kept as sorted ranges: a
// table of any size whose rowids have no gaps costs one range.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pw {

class RowidSet {
public:
    bool Contains(int64_t rowid) const {
        auto it = After(rowid);
        return it != ranges_.begin() && rowid <= (it - 1)->last;
    }

    // Adds rowid; false when it was there already.
    bool Insert(int64_t rowid) {
        auto next = After(rowid);
        if (next != ranges_.begin()) {
            Range& before = *(next - 1);
            if (rowid <= before.last) return false;
            if (rowid == before.last + 1) {
                before.last = rowid;
                // The gap to the next range closed: the two become one.
                if (next != ranges_.end() && rowid != INT64_MAX && next->first == rowid + 1) {
                    before.last = next->last;
                    ranges_.erase(next);
                }
                return true;
            }
        }
        if (next != ranges_.end() && rowid != INT64_MAX && next->first == rowid + 1) {
            next->first = rowid;
            return true;
        }
        ranges_.insert(next, {rowid, rowid});
        return true;
    }

    size_t RangeCount() const { return ranges_.size(); }

private:
    struct Range {
        int64_t first;
        int64_t last;
    };

    // The first range that starts after rowid.
    std::vector<Range>::const_iterator After(int64_t rowid) const {
        return std::upper_bound(ranges_.begin(), ranges_.end(), rowid,
                                [](int64_t r, const Range& range) { return r < range.first; });
    }
    std::vector<Range>::iterator After(int64_t rowid) {
        return std::upper_bound(ranges_.begin(), ranges_.end(), rowid,
                                [](int64_t r, const Range& range) { return r < range.first; });
    }

    std::vector<Range> ranges_;
};

}  // namespace pw
