#include "tests/fuzz/harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/ddl_parser.h"
#include "core/open_sequence.h"
#include "core/probe.h"
#include "core/recording_host.h"
#include "core/schema_collector.h"
#include "format3/record_shape.h"
#include "tests/support/memory_reader.h"

namespace pw::fuzz {
namespace {

// Takes every row and decodes it again from its locator, as the grid does.
class DecodeAgainSink : public RowSink {
  public:
    DecodeAgainSink(const sqlite_base& engine, const TableInfo& table)
        : engine_(engine), table_(table) {}
    void OnRow(const RowView& row) override {
        if (locators_.size() < 4096) locators_.push_back(row.where);
    }
    void DecodeAll() {
        RowScratch scratch;
        RowView row;
        for (RowLocator where : locators_) {
            scratch.Reset();
            engine_.DecodeRow(table_, where, scratch, row);
        }
    }

  private:
    const sqlite_base& engine_;
    const TableInfo& table_;
    std::vector<RowLocator> locators_;
};

class DiscardingSink : public RowSink {
  public:
    void OnRow(const RowView&) override {}
};

struct Opened {
    RecordingHost host;
    OpenedFile file;
};

std::unique_ptr<Opened> Open(test::Bytes bytes) {
    auto opened = std::make_unique<Opened>();
    opened->host.log.reserve(64);
    auto reader = std::make_unique<test::MemoryReader>(std::move(bytes));
    OpenSettings settings = ProbeReader(*reader, [](const MessageBox&) {});
    settings.path = "fuzz-input";
    // The input stands alone: no log or journal lies beside it to look for, and a file of
    // such a name in the working folder must not change what an input does.
    settings.versions.useWal = false;
    settings.versions.useJournal = false;
    opened->file.reader = std::move(reader);
    OpenDatabase(opened->host, settings, opened->file);
    return opened;
}

void LoadEveryTable(Opened& opened) {
    sqlite_base* engine = opened.file.engine.get();
    if (!engine) return;
    for (size_t i = 0; i < engine->schema().tables().size() && i < 64; ++i) {
        DecodeAgainSink sink(*engine, engine->schema().tables()[i]);
        engine->LoadTableRows(engine->LoadFor(i), sink);
        sink.DecodeAll();
        // What free space holds is read by other code than the rows: carve it as well.
        DiscardingSink deleted;
        engine->LoadDeletedRows(engine->LoadFor(i), deleted);
    }
}

// Inputs become files of the format under test: the signature (and for format 3 a
// sane page size) is put in place, so that the fuzzer spends its time past the probe.
test::Bytes AsFormat3(const uint8_t* data, size_t size) {
    test::Bytes bytes(data, data + size);
    if (bytes.size() < 1024) bytes.resize(1024, 0);
    std::memcpy(bytes.data(), "SQLite format 3", 16);
    uint32_t pageSize = (uint32_t{bytes[16]} << 8) | bytes[17];
    if (pageSize < 512 || (pageSize & (pageSize - 1))) {
        bytes[16] = 2;  // 512
        bytes[17] = 0;
    }
    if (bytes[59] < 1 || bytes[59] > 3) bytes[59] = static_cast<uint8_t>(1 + bytes[59] % 3);
    return bytes;
}

test::Bytes AsFormat2(const uint8_t* data, size_t size) {
    test::Bytes bytes(data, data + size);
    if (bytes.size() < 3 * 1024) bytes.resize(3 * 1024, 0);
    std::memcpy(bytes.data(), kFormat2Signature.data(), kFormat2Signature.size());
    return bytes;
}

void WriteRebuilt(Opened& opened) {
    sqlite_base* engine = opened.file.engine.get();
    if (!engine) return;
    static const std::string output = (std::filesystem::temp_directory_path() /
                                       ("pagewright-fuzz-" + std::to_string(::getpid()) + ".db"))
                                          .string();
    RepairRequest request = opened.host.EveryObject();
    request.outputPath = output;
    request.replaceExisting = true;
    engine->BuildRepairedDatabase(request);
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
}

// Schema texts straight to the parser and the collector, without a file around them.
// The first byte picks the dialect (bits 0-1), the tree's UTF-16 layout (bit 2) and
// whether texts are taken as records no walk reached (bit 3); the rest is texts
// separated by NUL bytes.
void CollectSchemaTexts(const uint8_t* data, size_t size) {
    if (size == 0) return;
    static constexpr const SchemaDialect* kDialects[] = {&kFormat3Utf8, &kFormat3Utf8RightChild,
                                                         &kFormat3Utf16, &kFormat2};
    const SchemaDialect& dialect = *kDialects[data[0] & 3];
    const bool utf16Layout = data[0] & 4;
    const bool unreached = data[0] & 8;
    RecordingHost host;
    sqlite_base engine(host);
    SchemaCollector collector(engine);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (uint32_t root = 1; !rest.empty(); ++root) {
        const std::string_view text = rest.substr(0, rest.find('\0'));
        rest.remove_prefix(std::min(rest.size(), text.size() + 1));
        for (int kind = 0; kind < kObjectKinds; ++kind) {
            ObjectName(static_cast<ObjectKind>(kind), text);
            ObjectTableName(static_cast<ObjectKind>(kind), text);
            ObjectLabel(static_cast<ObjectKind>(kind), text);
        }
        if (unreached)
            collector.AddIfNew(text, root, dialect);
        else
            collector.Add(text, root, dialect);
    }
    BuildObjectTree(engine, utf16Layout);
    // Cut-off records are fitted against the shapes the parsed tables give.
    const format3::DistinctShapes shapes(engine.schema().tables());
    const uint64_t types[] = {0, 1, 7, 13, 12};
    for (const format3::TableShape& shape : shapes.shapes()) shape.Fit(types);
}

}  // namespace

const std::vector<TargetInfo>& Targets() {
    static const std::vector<TargetInfo> targets = {
        {Target::Open, "open", "format3 format2"},
        {Target::Format3Schema, "format3_schema", "format3"},
        {Target::Format3Rows, "format3_rows", "format3"},
        {Target::Format2, "format2", "format2"},
        {Target::Writer, "writer", "format3"},
        {Target::Ddl, "ddl", "ddl"},
    };
    return targets;
}

void RunInput(Target target, const uint8_t* data, size_t size) {
    switch (target) {
        case Target::Open:
            Open(test::Bytes(data, data + size));
            break;
        case Target::Format3Schema:
            Open(AsFormat3(data, size));
            break;
        case Target::Format3Rows:
            LoadEveryTable(*Open(AsFormat3(data, size)));
            break;
        case Target::Format2:
            LoadEveryTable(*Open(AsFormat2(data, size)));
            break;
        case Target::Writer:
            WriteRebuilt(*Open(AsFormat3(data, size)));
            break;
        case Target::Ddl:
            CollectSchemaTexts(data, size);
            break;
    }
}

}  // namespace pw::fuzz
