#include "core/database_search.h"

#include <algorithm>
#include <array>

#include "core/header_evidence.h"
#include "core/probe.h"

namespace pw {
namespace {

// Both signatures hold this text: one pass over the file finds either.
constexpr std::string_view kCommonText = "SQLite ";
// Where it lies inside the format 2 signature.
constexpr uint64_t kFormat2Lead = 25;
// Progress is told, and Stop looked at, once per this many bytes.
constexpr uint64_t kProgressStep = 64u << 20;
// Each header is weighed against this much of what follows it, and all of them
// together against at most the total: a file crafted to hold a signature every few
// bytes must not make the search read its evidence a million times over.
constexpr uint64_t kEvidencePerDatabase = 1u << 20;
constexpr uint64_t kEvidenceTotal = 1u << 30;
// So many are listed at most: memory stays bounded whatever the file holds.
constexpr size_t kMostListed = 100000;

bool TextAt(const Reader& reader, uint64_t at, std::string_view text) {
    std::array<uint8_t, 64> bytes{};
    if (text.size() > bytes.size() || !reader.ReadAt(at, bytes.data(), text.size())) return false;
    return FindIgnoringCase(reader, text, at, at + 1) == at;
}

uint32_t U32At(const Reader& reader, uint64_t at) {
    std::array<uint8_t, 4> b{};
    reader.ReadAt(at, b.data(), b.size());
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

std::optional<FoundDatabase> Format3At(const Reader& reader, uint64_t at, uint64_t& evidenceLeft) {
    std::array<uint8_t, 2> field{};
    reader.ReadAt(at + 16, field.data(), field.size());
    if (!IsPageSize(HeaderPageSize(field[0], field[1]))) {
        // Only its page 1 can speak for a header whose page size is no page size.
        constexpr uint64_t kPageOne = 65536;
        if (evidenceLeft < kPageOne) return std::nullopt;
        evidenceLeft -= kPageOne;
        if (!PagesLookLikeFormat3(reader, at)) return std::nullopt;
    }
    // Each candidate page size may read the evidence once.
    const uint64_t evidence = std::min(evidenceLeft / 16, kEvidencePerDatabase);
    evidenceLeft -= evidence * 16;
    SettledHeader settled = SettleHeader(reader, at, evidence);
    FoundDatabase found{at, FileFormat::Format3, settled.pageSize, settled.textEncoding,
                        0,  settled.sound};
    // The header's page count (28..31) holds while 92..95 equal the change counter.
    if (U32At(reader, at + 92) == U32At(reader, at + 24)) found.pages = U32At(reader, at + 28);
    return found;
}

// Pages not given by a header run to the next database or the end of the file.
void EstimatePages(std::vector<FoundDatabase>& found, uint64_t length) {
    for (size_t i = 0; i < found.size(); ++i) {
        FoundDatabase& database = found[i];
        if (database.pages != 0 || database.pageSize <= 0) continue;
        const uint64_t end = i + 1 < found.size() ? found[i + 1].offset : length;
        database.pages = (end - database.offset) / static_cast<uint64_t>(database.pageSize);
    }
}

}  // namespace

std::vector<FoundDatabase> FindEveryDatabase(const Reader& reader, const SearchProgress& progress) {
    std::vector<FoundDatabase> found;
    const uint64_t length = reader.Length();
    uint64_t evidenceLeft = kEvidenceTotal;
    for (uint64_t step = 0; step < length; step += kProgressStep) {
        if (progress && !progress(step, length)) break;
        const uint64_t limit = std::min(length, step + kProgressStep);
        for (uint64_t at = FindIgnoringCase(reader, kCommonText, step, limit);
             at != UINT64_MAX && found.size() < kMostListed;
             at = FindIgnoringCase(reader, kCommonText, at + 1, limit)) {
            if (TextAt(reader, at, kFormat3Signature)) {
                if (auto database = Format3At(reader, at, evidenceLeft)) found.push_back(*database);
            } else if (at >= kFormat2Lead && TextAt(reader, at - kFormat2Lead, kFormat2Signature)) {
                found.push_back({at - kFormat2Lead, FileFormat::Format2, 1024, 1, 0, true});
            }
        }
    }
    if (progress) progress(length, length);
    EstimatePages(found, length);
    return found;
}

}  // namespace pw
