#include "format3/version_searches.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/freelist.h"
#include "core/page_versions.h"
#include "format3/index_page.h"
#include "format3/page_header.h"
#include "format3/table_leaf.h"
#include "format3/tree_across_versions.h"

namespace pw::format3 {
namespace {

using SearchedAs = sqlite_ver3::SearchedAs;
using SearchedPage = sqlite_ver3::SearchedPage;

// The freelist of a version starts where that version's file header says:
//   offset 32, 4 bytes, big-endian: the first freelist trunk page (0: the list is empty)
uint32_t FirstTrunkAt(const PageSource& pages) {
    uint8_t bytes[4];
    if (!pages.ReadInPage(1, 32, bytes, sizeof bytes)) return 0;
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// An image searched as a leaf gives only its free space; the same image on the freelist
// gives all of it: each reading counts once.
class SearchedImages {
  public:
    bool Add(PageLocation at, SearchedAs as) { return seen_.insert({LocationKey(at), as}).second; }

  private:
    std::set<std::pair<uint64_t, SearchedAs>> seen_;
};

// A leaf of the b-tree that holds the table's rows: a table leaf, or an index leaf for a
// table WITHOUT ROWID.
bool IsLeafOf(const TableInfo& table, std::span<const uint8_t> bytes, uint64_t page,
              size_t usable) {
    if (table.withoutRowid) {
        IndexPage index;
        return index.Read(bytes, page, usable) && !index.interior();
    }
    TableLeaf leaf;
    return leaf.Read(bytes, page, usable);
}

// The freelist of each version, read again only when a commit wrote the page that starts
// it or one of its trunk pages: otherwise its pages are those of the newer version, and
// only those the commit wrote hold new images.
class VersionFreelist {
  public:
    VersionFreelist(const PageSource& current, size_t usable) : usable_(usable) { Read(current); }

    template <class Add>
    void StepTo(const PageSource& pages, std::span<const uint32_t> written, Add&& add) {
        const bool listChanged = std::any_of(written.begin(), written.end(), [&](uint32_t page) {
            return page == 1 || (page < role_.size() && role_[page] == kTrunk);
        });
        if (listChanged || pages.pageCount() != pageCount_) {
            Read(pages);
            for (uint32_t page : list_) add(page, As(page));
            return;
        }
        for (uint32_t page : written)
            if (page < role_.size() && role_[page] != kNotFree) add(page, As(page));
    }

    std::vector<bool> LeafPages() const {
        std::vector<bool> leaves(pageCount_ + 1, false);
        for (uint32_t page : list_)
            if (role_[page] == kLeaf) leaves[page] = true;
        return leaves;
    }

  private:
    enum Role : uint8_t { kNotFree, kLeaf, kTrunk };

    void Read(const PageSource& pages) {
        for (uint32_t page : list_) role_[page] = kNotFree;
        pageCount_ = pages.pageCount();
        role_.resize(pageCount_ + 1, kNotFree);
        std::vector<uint32_t> trunks;
        list_ = ReadFreelist(pages, FirstTrunkAt(pages), usable_, &trunks);
        for (uint32_t page : list_) role_[page] = kLeaf;
        for (uint32_t page : trunks) role_[page] = kTrunk;
    }
    SearchedAs As(uint32_t page) const {
        return role_[page] == kTrunk ? SearchedAs::FreelistTrunk : SearchedAs::FreelistLeaf;
    }

    size_t usable_;
    uint64_t pageCount_ = 0;
    std::vector<uint32_t> list_;
    std::vector<Role> role_;
};

}  // namespace

std::span<const uint8_t> VersionSearch::Bytes(size_t i, PageBuffer& buffer) const {
    if (imagesFrom) return imagesFrom->Bytes(images[i], pages.pageSize(), buffer);
    return pages.Page(searched[i].page, buffer);
}

PageLocation VersionSearch::Location(size_t i) const {
    if (imagesFrom) return images[i];
    return pages.versions()->LocationAt(searched[i].page, pages.snapshot());
}

std::vector<VersionSearch> EarlierVersionSearches(const sqlite_ver3& engine, const TableInfo& table,
                                                  const std::vector<SearchedPage>& current) {
    const PageSource now = engine.Pages();
    const PageVersions* versions = now.versions();
    std::vector<VersionSearch> searches;
    if (!versions) return searches;
    SearchedImages images;
    // What each page number was searched as in the newest version that searched it: an
    // image outside every snapshot is searched as that.
    std::unordered_map<uint32_t, SearchedAs> roles;
    for (const SearchedPage& page : current) {
        images.Add(versions->LocationAt(page.page, versions->Current()), page.as);
        roles.emplace(page.page, page.as);
    }

    // Frames after the last commit form no whole tree: they are searched as loose images.
    const size_t usable = engine.UsableSize();
    const bool walksTree = !table.dropped;
    TreeAcrossVersions tree(*engine.host, now, table.rootPage, usable,
                            table.withoutRowid ? kInteriorIndex : kInteriorTable);
    if (walksTree && !tree.Start([](uint64_t, std::span<const uint8_t>) {})) return searches;
    VersionFreelist freelist(now, usable);
    for (int64_t snapshot = versions->Current() - 1; snapshot >= versions->FirstSnapshot();
         --snapshot) {
        if (engine.host->StopRequested()) return searches;
        VersionSearch search;
        search.pages = now.AtSnapshot(snapshot);
        std::unordered_set<uint64_t> listed;  // a page of two roles (damage) counts once
        auto add = [&](uint64_t page, SearchedAs as) {
            if (!listed.insert(page).second) return;
            roles.emplace(static_cast<uint32_t>(page), as);
            if (!images.Add(versions->LocationAt(page, snapshot), as)) return;
            search.searched.push_back({static_cast<uint32_t>(page), as});
            search.versions.push_back(PageVersions::Label(versions->VersionAt(page, snapshot)));
        };
        if (walksTree) {
            const bool go = tree.StepBack([&](uint64_t page, std::span<const uint8_t> bytes) {
                if (IsLeafOf(table, bytes, page, usable)) add(page, SearchedAs::TableLeaf);
            });
            if (!go) return searches;
        }
        freelist.StepTo(search.pages, versions->PagesWrittenAt(snapshot + 1), add);
        if (search.searched.empty()) continue;
        search.freePages = freelist.LeafPages();
        searches.push_back(std::move(search));
    }

    // An image outside every snapshot has no consistent overflow pages to go with it.
    VersionSearch loose;
    loose.pages = PageSource(now.reader(), now.startOffset(), now.pageSize(), uint64_t{0});
    loose.imagesFrom = versions;
    PageBuffer buffer;
    for (const OlderVersion& version : versions->OlderVersions()) {
        const bool looseImage = version.snapshot == PageVersions::kNoSnapshot ||
                                version.kind == OlderVersion::Kind::Uncommitted;
        if (!looseImage || version.at.origin == PageOrigin::File) continue;
        auto role = roles.find(version.page);
        // A leaf image of a page the current state does not use (one a transaction that
        // never committed added) was no tree's that a snapshot shows: a leaf of the
        // table's kind is searched as one, its records judged among every table's.
        if (role == roles.end() && version.page > now.pageCount() &&
            IsLeafOf(table, versions->Bytes(version.at, now.pageSize(), buffer), version.page,
                     usable))
            role = roles.emplace(version.page, SearchedAs::TableLeaf).first;
        if (role == roles.end() || !images.Add(version.at, role->second)) continue;
        loose.searched.push_back({version.page, role->second});
        loose.versions.push_back(PageVersions::Label(version));
        loose.images.push_back(version.at);
    }
    if (!loose.searched.empty()) searches.push_back(std::move(loose));
    return searches;
}

}  // namespace pw::format3
