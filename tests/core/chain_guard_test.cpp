// The chain guard ends overflow chains and freelists that link back to a page already
// on them; it changes how it remembers pages once a chain grows long, and must keep
// every page it saw across that change.

#include "core/chain_guard.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(ChainGuard, ALinkBackIsRefusedOnShortAndLongChains) {
    for (uint64_t length : {1u, 2u, 31u, 32u, 33u, 34u, 1000u}) {
        ChainGuard guard;
        for (uint64_t page = 1; page <= length; ++page)
            ASSERT_TRUE(guard.Enter(page * 7)) << length << " page " << page;
        // Back to the first, a middle and the last page of the chain.
        EXPECT_FALSE(guard.Enter(7)) << length;
        EXPECT_FALSE(guard.Enter((length + 1) / 2 * 7)) << length;
        EXPECT_FALSE(guard.Enter(length * 7)) << length;
        EXPECT_TRUE(guard.Enter(length * 7 + 1)) << length;
    }
}

TEST(ChainGuard, ClearStartsANewChain) {
    ChainGuard guard;
    for (uint64_t page = 1; page <= 100; ++page) guard.Enter(page);
    guard.Clear();
    for (uint64_t page = 1; page <= 100; ++page) EXPECT_TRUE(guard.Enter(page)) << page;
    EXPECT_FALSE(guard.Enter(50));
}

}  // namespace
}  // namespace pw
