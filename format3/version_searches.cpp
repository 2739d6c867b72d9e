#include "format3/version_searches.h"

#include <set>
#include <unordered_map>
#include <utility>

#include "core/page_versions.h"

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
    for (int64_t snapshot = versions->Current() - 1; snapshot >= versions->FirstSnapshot();
         --snapshot) {
        if (engine.host->StopRequested()) return searches;
        VersionSearch search;
        search.pages = now.AtSnapshot(snapshot);
        search.freePages.assign(search.pages.pageCount() + 1, false);
        for (const SearchedPage& page :
             engine.DeletedRowPages(table, search.pages, FirstTrunkAt(search.pages))) {
            if (page.as == SearchedAs::FreelistLeaf) search.freePages[page.page] = true;
            roles.emplace(page.page, page.as);
            if (!images.Add(versions->LocationAt(page.page, snapshot), page.as)) continue;
            search.searched.push_back(page);
            search.versions.push_back(
                PageVersions::Label(versions->VersionAt(page.page, snapshot)));
        }
        if (!search.searched.empty()) searches.push_back(std::move(search));
    }

    // An image outside every snapshot has no consistent overflow pages to go with it.
    VersionSearch loose;
    loose.pages = PageSource(now.reader(), now.startOffset(), now.pageSize(), uint64_t{0});
    loose.imagesFrom = versions;
    for (const OlderVersion& version : versions->OlderVersions()) {
        const bool looseImage = version.snapshot == PageVersions::kNoSnapshot ||
                                version.kind == OlderVersion::Kind::Uncommitted;
        auto role = roles.find(version.page);
        if (!looseImage || version.at.origin == PageOrigin::File || role == roles.end() ||
            !images.Add(version.at, role->second))
            continue;
        loose.searched.push_back({version.page, role->second});
        loose.versions.push_back(PageVersions::Label(version));
        loose.images.push_back(version.at);
    }
    if (!loose.searched.empty()) searches.push_back(std::move(loose));
    return searches;
}

}  // namespace pw::format3
