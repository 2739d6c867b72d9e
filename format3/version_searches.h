#pragma once
// The deleted-row search over the page versions a log or journal keeps: the free space
// and freelist pages of every earlier version of the pages, so that a row deleted with
// secure_delete on (its bytes zeroed in the current state) still comes back from the
// version before its delete.
//
// Each search is one set of pages read together: the pages as they stood at one
// snapshot (their overflow chains read in the same snapshot), or the images that belong
// to no whole snapshot (frames after the last commit or a checksum break, an earlier
// log's), read without overflow pages. A page image is searched once, in the newest
// version that holds it; the current state's own images are left to the current search.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_source.h"
#include "format3/sqlite_ver3.h"

namespace pw::format3 {

struct VersionSearch {
    PageSource pages;  // overflow chains are read through it
    std::vector<sqlite_ver3::SearchedPage> searched;
    // The version each searched page is read in ("commit 2 (frame 7)"); empty for the
    // current state.
    std::vector<std::string> versions;
    // The freelist leaves of this version, which a deleted record's overflow chain may
    // pass through.
    std::vector<bool> freePages;
    // Set for images outside every snapshot: each searched page's bytes lie at images[i].
    // No tree says whose leaf such an image was, so a record in its free space must fit
    // no other table better, as on a freelist page.
    const PageVersions* imagesFrom = nullptr;
    std::vector<PageLocation> images;

    // The bytes of searched page i.
    std::span<const uint8_t> Bytes(size_t i, PageBuffer& buffer) const;
    // Where the image of searched page i lies (this search has page versions).
    PageLocation Location(size_t i) const;
    std::string_view Version(size_t i) const {
        return i < versions.size() ? std::string_view(versions[i]) : std::string_view();
    }
};

// The searches over every version but the current state's, newest first; none without
// a log or journal. current: the pages the current state's search reads.
std::vector<VersionSearch> EarlierVersionSearches(
    const sqlite_ver3& engine, const TableInfo& table,
    const std::vector<sqlite_ver3::SearchedPage>& current);

}  // namespace pw::format3
