/*
 * Opens a database for a test by probing it for settings and then running OpenDatabase with them,
 * with every message box from the probe routed into the recording host. It then gives tests
 * helpers that read back tree items, messages, a repaired copy and table rows. Rows come out
 * through CollectingSink, whose parallel vectors share one index per delivered row. LoadTable and
 * LoadDeletedRows find the table by name and return an empty sink when there is no engine or no
 * such table.
 */
#include "tests/support/opened_file.h"

#include "core/probe.h"
#include "tests/support/memory_reader.h"
#include "writer/replace_question.h"

namespace pw::test {

std::vector<std::string> OpenedForTest::ItemTexts(ObjectKind kind) const {
    std::vector<std::string> texts;
    // Texts follow the tree's child order under the group item for kind.
    for (TreeItem item : host.tree.Children(host.GroupItem(kind)))
        texts.push_back(host.tree.Find(item)->text);
    return texts;
}

std::vector<std::string> OpenedForTest::MessageTexts() const {
    std::vector<std::string> texts;
    for (const MessageBox& box : host.messages) texts.push_back(box.caption + ": " + box.text);
    return texts;
}

std::unique_ptr<OpenedForTest> OpenForTest(const std::string& path) {
    auto file = std::make_unique<OpenedForTest>();
    // The lambda captures file by reference, so probe messages land in the same host that
    // OpenDatabase uses next.
    file->settings = ProbeFile(path, [&](const MessageBox& box) { file->host.ShowMessage(box); });
    file->scanned = OpenDatabase(file->host, file->settings, file->opened);
    return file;
}

std::unique_ptr<OpenedForTest> OpenBytesForTest(Bytes bytes) {
    return OpenReaderForTest(std::make_unique<MemoryReader>(std::move(bytes)));
}

std::unique_ptr<OpenedForTest> OpenReaderForTest(std::unique_ptr<Reader> reader) {
    auto file = std::make_unique<OpenedForTest>();
    // The reader is dereferenced here and moved into opened only afterwards; moving it first would
    // leave this pointer empty.
    file->settings =
        ProbeReader(*reader, [&](const MessageBox& box) { file->host.ShowMessage(box); });
    // Set after probing, so whatever path the probe filled in is replaced by "memory".
    file->settings.path = "memory";
    file->opened.reader = std::move(reader);
    file->scanned = OpenDatabase(file->host, file->settings, file->opened);
    return file;
}

bool Repair(OpenedForTest& file, const std::string& output, bool deletedRows) {
    RepairRequest request = file.host.EveryObject();
    request.outputPath = output;
    request.deletedRows = deletedRows;
    // The host's ShowMessage answers the question about an existing output; this runs before the
    // build so that the build works from the settled request.
    SettleReplacement(request, file.host.file.path,
                      [&](const MessageBox& question) { return file.host.ShowMessage(question); });
    return file.engine()->BuildRepairedDatabase(request);
}

void CollectingSink::OnRow(const RowView& row) {
    OwnedRow owned;
    // Each value becomes an OwnedValue holding its bytes in a std::string of its own, so the
    // collected rows outlive the view.
    for (const Value& value : row.values) owned.push_back(OwnedValue::From(value));
    rows.push_back(std::move(owned));
    locators.push_back(row.where);
    rowids.push_back(row.rowid);
    damaged.push_back(row.damaged);
    origins.push_back(row.origin);
}

// Example: rowid 7 with integer 1 and text 'a' gives "7|int 1|text 'a'". Blobs show only their
// size, so two blobs of equal length give the same key.
std::string CollectingSink::Key(size_t r) const {
    std::string key = std::to_string(rowids[r]);
    for (const OwnedValue& value : rows[r]) key += "|" + Describe(value);
    return key;
}

size_t TableIndex(const sqlite_base& engine, const std::string& name) {
    size_t i = 0;
    while (i < engine.schema().tables().size() && engine.schema().tables()[i].name != name) ++i;
    return i;
}

namespace {

CollectingSink Load(OpenedForTest& file, const std::string& name, bool deleted) {
    CollectingSink sink;
    sqlite_base* engine = file.engine();
    if (!engine) return sink;
    size_t index = TableIndex(*engine, name);
    // TableIndex returns the table count for an absent name, so this is the not-found test.
    if (index == engine->schema().tables().size()) return sink;
    if (deleted)
        engine->LoadDeletedRows(engine->LoadFor(index), sink);
    else
        engine->LoadTableRows(engine->LoadFor(index), sink);
    return sink;
}

}  // namespace

CollectingSink LoadTable(OpenedForTest& file, const std::string& name) {
    return Load(file, name, false);
}

CollectingSink LoadDeletedRows(OpenedForTest& file, const std::string& name) {
    return Load(file, name, true);
}

}  // namespace pw::test
