#pragma once
// The rows whose overflow chain a load ended at a page another row of the load had used
// (core/page_claims.h). Decoding such a row again from its locator cannot know what the
// load used, so it follows the chain no further than the load did: the row reads the
// same, and its damaged value stays bounded by the pages it was given. Only such
// damaged rows are kept, so a sound file leaves this empty. A load writes it while
// another thread may decode rows, hence the lock.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/overflow_chain.h"
#include "core/row.h"

namespace pw {

class CutChains {
  public:
    // The load followed pages overflow pages of the row at where before the cut.
    void Note(RowLocator where, uint64_t pages) {
        std::lock_guard lock(mutex_);
        auto [it, added] = limits_.try_emplace(Key(where), pages);
        if (!added) it->second = std::min(it->second, pages);
    }
    // After a load read the payload of the row at where into scratch: a chain cut at a
    // page another row had used is noted, and that page added to reusedPages, the load's
    // damage. False when the chain was not cut so.
    bool NoteIfCut(RowLocator where, const OverflowScratch& scratch,
                   std::vector<uint64_t>& reusedPages) {
        if (!scratch.reusedPage) return false;
        Note(where, scratch.lastChain.size());
        reusedPages.push_back(scratch.reusedPage);
        return true;
    }
    // How many overflow pages of the row at where may be followed; none: no limit.
    std::optional<uint64_t> LimitOf(RowLocator where) const {
        std::lock_guard lock(mutex_);
        auto it = limits_.find(Key(where));
        if (it == limits_.end()) return std::nullopt;
        return it->second;
    }

  private:
    static uint64_t Key(RowLocator where) { return (uint64_t{where.page} << 32) | where.cell; }

    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, uint64_t> limits_;
};

}  // namespace pw
