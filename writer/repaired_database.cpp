#include "writer/repaired_database.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/sql_quote.h"
#include "core/sql_tokenizer.h"
#include "core/virtual_table.h"
#include "core/virtual_table_rows.h"
#include "writer/build_authorizer.h"
#include "writer/output_check.h"
#include "writer/repaired_path.h"
#include "writer/replace_question.h"
#include "writer/row_inserter.h"
#include "writer/sqlite_connection.h"
#include "writer/stored_statement.h"

namespace pw {
namespace {

namespace fs = std::filesystem;

std::string Int32Text(uint64_t count) {
    return std::to_string(static_cast<int32_t>(count));
}

// The table a table's deleted rows go into: its stored columns with their declared
// types and nothing else. Two deleted rows may share what a key or a constraint kept
// apart, and neither their rowids nor any default stand for anything. The rows of its
// earlier versions go into the same shape after a first column "version", which says
// where each was read.
TableInfo DeletedRowsTable(const TableInfo& table, std::string name, bool versionColumn = false) {
    TableInfo deleted;
    deleted.name = std::move(name);
    if (versionColumn) {
        ColumnInfo version;
        version.name = "version";
        version.declaredType = "text";
        deleted.columns.push_back(std::move(version));
    }
    for (const ColumnInfo& column : table.columns) {
        if (column.hidden) continue;
        ColumnInfo plain;
        plain.name = column.name;
        plain.declaredType = column.declaredType;
        deleted.columns.push_back(std::move(plain));
    }
    return deleted;
}

// Creates the table of deleted rows at the first one, so that a table without any gets
// none, and writes each row into it, numbered afresh, without the values of columns no
// record stores.
class DeletedRowsWriter : public RowSink, public HistorySink {
  public:
    DeletedRowsWriter(SqliteConnection& output, BuildAuthorizer& authorizer,
                      const TableInfo& source, const TableInfo& deleted, Host& host,
                      uint64_t& buildProgress)
        : output_(output),
          authorizer_(authorizer),
          source_(source),
          deleted_(deleted),
          host_(host),
          buildProgress_(buildProgress) {}

    void OnRow(const RowView& row) override { Write(row, {}); }
    void OnHistoryRow(std::string_view version, const RowView& row) override {
        Write(row, version);
    }

    uint64_t written() const { return inserter_ ? inserter_->written : 0; }
    uint64_t failed = 0;
    bool created = false;

  private:
    // The row, after its version when it has one.
    void Write(const RowView& row, std::optional<std::string_view> version) {
        if (!started_) {
            started_ = true;
            const std::string why = CreateGeneratedTable(output_, authorizer_, deleted_);
            created = why.empty();
            if (created) {
                authorizer_.ExpectInsert(deleted_.name);
                inserter_.emplace(output_, deleted_, host_, buildProgress_, false);
            }
            if (!created || !inserter_->ready())
                host_.AddLogLine("Error: " + (created ? output_.error() : why));
        }
        if (!inserter_ || !inserter_->ready()) {
            ++failed;
            return;
        }
        values_.clear();
        if (version) values_.push_back(Value::Text(*version));
        for (size_t i = 0; i < source_.columns.size() && i < row.values.size(); ++i)
            if (!source_.columns[i].hidden) values_.push_back(row.values[i]);
        RowView stored = row;
        stored.values = values_;
        inserter_->OnRow(stored);
    }

    SqliteConnection& output_;
    BuildAuthorizer& authorizer_;
    const TableInfo& source_;
    const TableInfo& deleted_;
    Host& host_;
    uint64_t& buildProgress_;
    bool started_ = false;
    std::optional<RowInserter> inserter_;
    std::vector<Value> values_;
};

// A full-text table as its rows go in through its module: with its hidden language id
// column, when it has one, after the columns a query shows.
TableInfo WithLanguageId(const TableInfo& table) {
    TableInfo insertable = table;
    if (!table.virtualTable.languageId.empty()) {
        ColumnInfo languageId;
        languageId.name = table.virtualTable.languageId;
        insertable.columns.push_back(std::move(languageId));
    }
    return insertable;
}

class RepairBuild {
  public:
    RepairBuild(sqlite_base& engine, const RepairRequest& request, const RepairStyle& style)
        : engine_(engine),
          host_(*engine.host),
          request_(request),
          style_(style),
          report_(engine.repairReport) {}

    bool Run();

  private:
    // False when an output stands at the path and the request may not replace it.
    bool MayReplace();
    bool OpenOutput();
    void CloseOutput();
    void Discard();
    bool Fail(const std::string& error);
    bool Stop();
    bool WriteTables();
    // Each requested virtual table through its module, before any table: the module makes
    // the tables it keeps rows in, so those of the file are left out (their rows go in
    // through the virtual table). Where the module is missing or refuses the statement,
    // the table is made plain from its columns, and the file's tables of it stay; so too
    // for a table whose values were never stored (content=''), whose index would be lost.
    void CreateVirtualTables();
    // A virtual table whose rows are another table's reads them once that is written.
    void RebuildFromContent();
    bool WriteTable(size_t position);
    // The rows of a table its module made: through the module, or none where they are
    // another table's. False when the usual insert is to follow.
    bool WriteVirtualTable(const TableInfo& table, RepairReport::Table& written);
    // Makes the table from its stored statement, or, when that is refused or fails, from
    // its parsed columns; false when neither gives it.
    bool CreateTable(size_t position);
    // The table's deleted rows, or with history the rows of its earlier versions, into
    // a table beside it.
    bool WriteDeletedRows(size_t position, bool history = false);
    void ClearCounters();
    // Runs one of the build's own transaction statements. A commit of rows that went in
    // through a virtual table lets its module write its own tables as it ends.
    bool Transaction(const char* sql, const std::string& throughModule = {});
    bool OutputHasTable(const std::string& name);
    // Ends the transaction of a table's rows and tells what went in.
    void CommitRows(uint64_t written, uint64_t failed, RepairReport::Table& table,
                    const std::string& throughModule = {});
    // name, or name with a number behind it where the source or the output has a table
    // of that name already.
    std::string UnusedTableName(const std::string& name);
    bool WriteObjects(ObjectKind kind);
    bool Finish();

    sqlite_base& engine_;
    Host& host_;
    const RepairRequest& request_;
    const RepairStyle& style_;
    RepairReport& report_;
    SqliteConnection output_;
    // Lives while output_ is open, installed once the build's own settings are made.
    std::optional<BuildAuthorizer> authorizer_;
    std::string temporaryPath_;
    uint64_t buildProgress_ = 0;
    uint64_t total_ = 0;
    bool wroteAnything_ = false;
    std::unordered_set<size_t> madeVirtual_;
    // Why the stored statement of a virtual table made plain was not used.
    std::unordered_map<size_t, std::string> virtualRefused_;
    // Tables of the file that a virtual table's module made in the output: position to
    // the virtual table's name.
    std::unordered_map<size_t, std::string> madeByModule_;
    std::vector<size_t> rebuildFromContent_;
};

bool RepairBuild::Run() {
    report_ = RepairReport();
    report_.outputPath =
        request_.outputPath.empty() ? BuildRepairedPath(host_.file.path) : request_.outputPath;
    host_.AddLogLine(style_.creatingLine);
    if (SameFile(report_.outputPath, host_.file.path))
        return Fail("the output would replace the file being recovered");
    if (style_.askBeforeCounting && !MayReplace()) return false;

    buildProgress_ = 0;
    total_ = engine_.CountCheckedTableRows(request_.Objects(ObjectKind::Table));
    host_.AddLogLine("Database have total " + Int32Text(total_) + " Entries");
    host_.SetProgressRange(total_);
    buildProgress_ = 1;
    if (!style_.askBeforeCounting && !MayReplace()) return false;
    if (host_.StopRequested()) return Stop();
    if (!OpenOutput()) return false;

    engine_.writeRows = true;
    CreateVirtualTables();
    if (!WriteTables()) return Stop();
    RebuildFromContent();
    host_.AddLogLine("Database Table created successfully");
    const std::pair<ObjectKind, const char*> objects[] = {
        {ObjectKind::Index, "Database Index schema created successfully"},
        {ObjectKind::View, "Database views created successfully"},
        {ObjectKind::Trigger, "Database Triggers created successfully"}};
    for (auto [kind, line] : objects) {
        if (!WriteObjects(kind)) return Stop();
        host_.AddLogLine(line);
    }
    engine_.writeRows = false;
    if (style_.fillProgressAtEnd) host_.SetProgressPosition(total_);
    if (host_.StopRequested()) return Stop();
    return Finish();
}

bool RepairBuild::MayReplace() {
    std::error_code error;
    if (!fs::exists(report_.outputPath, error) || request_.replaceExisting) return true;
    report_.declined = true;
    return false;
}

bool RepairBuild::OpenOutput() {
    temporaryPath_ = report_.outputPath + ".partial";
    std::error_code ignored;
    fs::remove(temporaryPath_, ignored);
    if (!output_.Open(temporaryPath_)) return Fail(output_.error());
    // Defensive mode keeps a journal; one in memory lets a failed commit roll back.
    std::string setup = "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;";
    if (style_.pageSize) setup += "PRAGMA page_size=" + std::to_string(style_.pageSize) + ";";
    if (engine_.utf16Text)
        setup +=
            engine_.utf16BigEndian ? "PRAGMA encoding='UTF-16be';" : "PRAGMA encoding='UTF-16le';";
    // The file only comes into being with its first write; make it so now, so that an
    // unwritable folder shows here and not halfway through.
    setup += "PRAGMA user_version=0;";
    if (!output_.Execute(setup)) return Fail(output_.error());
    authorizer_.emplace(output_.handle());
    return true;
}

void RepairBuild::CloseOutput() {
    authorizer_.reset();
    output_.Close();
}

// Nothing of an unfinished build is kept: the temporary file goes, and an existing
// output stays as it was.
void RepairBuild::Discard() {
    CloseOutput();
    std::error_code ignored;
    if (!temporaryPath_.empty()) fs::remove(temporaryPath_, ignored);
    engine_.writeRows = false;
}

bool RepairBuild::Fail(const std::string& error) {
    report_.error = error;
    Discard();
    host_.AddLogLine("Error: " + error);
    host_.Report(
        {DiagnosticKind::OutputNotWritten, 0, 0,
         "The repaired database could not be written to " + report_.outputPath + ": " + error});
    return false;
}

// A stopped build is not a rebuild: the rows of the table being written when the stop
// came are only those before it, and the tables after it are missing.
bool RepairBuild::Stop() {
    report_.stopped = true;
    Discard();
    host_.AddLogLine("Build stopped: nothing was written to " + report_.outputPath +
                     " and no file was replaced");
    return false;
}

// Each of these returns false when a stop came, leaving the rest unwritten.
bool RepairBuild::WriteTables() {
    for (int64_t position : request_.Objects(ObjectKind::Table)) {
        if (host_.StopRequested()) return false;
        if (position < 0 || static_cast<size_t>(position) >= engine_.schema().tables().size())
            continue;
        const TableInfo& table = engine_.schema().tables()[static_cast<size_t>(position)];
        const auto made = madeByModule_.find(static_cast<size_t>(position));
        if (made != madeByModule_.end())
            host_.AddLogLine("Table " + table.name + " is left out: the virtual table " +
                             made->second + " made its own, and its rows went in through it");
        // A dropped table has deleted rows only.
        else if (!table.dropped && !WriteTable(static_cast<size_t>(position)))
            return false;
        if (request_.deletedRows && !WriteDeletedRows(static_cast<size_t>(position))) return false;
        if (request_.historyRows && !WriteDeletedRows(static_cast<size_t>(position), true))
            return false;
    }
    return true;
}

void RepairBuild::CreateVirtualTables() {
    const std::vector<TableInfo>& tables = engine_.schema().tables();
    const std::vector<int64_t>& requested = request_.Objects(ObjectKind::Table);
    for (int64_t position : requested) {
        if (position < 0 || static_cast<size_t>(position) >= tables.size()) continue;
        const TableInfo& table = tables[static_cast<size_t>(position)];
        if (!table.IsVirtual() || OutputHasTable(table.name)) continue;
        // Its index is all that is left of its values, and made anew it would be empty:
        // the module's tables are kept as the file holds them instead.
        const std::string why =
            table.virtualTable.content == VirtualContent::None
                ? "its module never stored its values, so its own tables are kept as they are"
                : CreateVirtualTable(output_, *authorizer_, table.name,
                                     VirtualModuleName(table.virtualTable.module), table.sql);
        if (!why.empty()) {
            virtualRefused_[static_cast<size_t>(position)] = why;
            continue;
        }
        wroteAnything_ = true;
        madeVirtual_.insert(static_cast<size_t>(position));
        for (int64_t other : requested)
            if (other >= 0 && static_cast<size_t>(other) < tables.size() &&
                !tables[static_cast<size_t>(other)].IsVirtual() &&
                IsShadowTableOf(table, tables[static_cast<size_t>(other)].name))
                madeByModule_.emplace(static_cast<size_t>(other), table.name);
    }
}

void RepairBuild::RebuildFromContent() {
    for (size_t position : rebuildFromContent_) {
        const TableInfo& table = engine_.schema().tables()[position];
        authorizer_->ExpectInsertThrough(table.name);
        const std::string name = QuoteIdentifier(table.name);
        if (!output_.Execute("INSERT INTO " + name + "(" + name + ") VALUES('rebuild')"))
            host_.AddLogLine("Error: the index of table " + table.name + " was not rebuilt from " +
                             table.virtualTable.contentTable + ": " + output_.error());
    }
}

bool RepairBuild::WriteVirtualTable(const TableInfo& table, RepairReport::Table& written) {
    written.virtualTable = true;
    written.created = true;
    if (table.virtualTable.content != VirtualContent::External) return false;
    written.rowsNotWritten = true;
    rebuildFromContent_.push_back(engine_.schema().PositionOf(table));
    host_.AddLogLine("Table " + table.name + " lists the rows of table " +
                     table.virtualTable.contentTable +
                     ": its index is rebuilt from them once all tables are written");
    return true;
}

bool RepairBuild::WriteTable(size_t position) {
    const TableInfo& table = engine_.schema().tables()[position];
    RepairReport::Table written;
    written.name = table.name;
    wroteAnything_ = true;
    const bool throughModule = madeVirtual_.contains(position);
    if (throughModule && WriteVirtualTable(table, written)) {
        report_.tables.push_back(written);
        return true;
    }
    written.created = throughModule || CreateTable(position);
    if (written.created) {
        // The bar is the build's: it moves as rows are written.
        TableLoad load = engine_.LoadFor(position, {LoadOptions::Progress::Writer});
        uint64_t count = engine_.CountRowsOf(table);
        host_.AddLogLine("Table " + table.name + " contain " + Int32Text(count) + " rows");

        if (!Transaction("BEGIN")) {
            host_.AddLogLine("Error: " + output_.error());
        } else {
            if (IsSequenceTable(table.name)) ClearCounters();
            authorizer_->ExpectCheck();
            // A virtual table has no generated columns; asking SQLite about its columns
            // would run its module's statements under the check's narrower rights.
            const TableInfo insertable =
                throughModule ? WithLanguageId(table) : InsertableColumns(output_, table);
            if (throughModule)
                authorizer_->ExpectInsertThrough(table.name);
            else
                authorizer_->ExpectInsert(table.name);
            RowInserter inserter(output_, insertable, host_, buildProgress_);
            if (!inserter.ready()) {
                const std::string& refusal = authorizer_->refusal();
                host_.AddLogLine("Error: " + (refusal.empty() ? output_.error() : refusal));
                Transaction("ROLLBACK");
            } else {
                if (throughModule)
                    LoadVirtualTableRows(engine_, load, inserter, true);
                else
                    engine_.LoadTableRows(load, inserter);
                // The load ends at a stop as at its last row; only the flag tells them apart.
                if (host_.StopRequested()) return false;
                CommitRows(inserter.written, inserter.failed, written,
                           throughModule ? table.name : std::string());
            }
        }
        host_.AddLogLine("Total " + Int32Text(written.rowsWritten) +
                         " Rows inserted in table successfully");
    }
    report_.tables.push_back(written);
    return true;
}

bool RepairBuild::CreateTable(size_t position) {
    const TableInfo& table = engine_.schema().tables()[position];
    // sqlite_sequence comes into being with the first AUTOINCREMENT table, and a table
    // the file lists twice is there from its first listing: the rows join it.
    if (OutputHasTable(table.name)) return true;
    // A virtual table's statement was tried before any table.
    const auto refused = virtualRefused_.find(position);
    std::string why =
        refused != virtualRefused_.end()
            ? refused->second
            : CreateObject(output_, *authorizer_, ObjectKind::Table, table.name, table.sql);
    if (why.empty()) return true;
    host_.AddLogLine("Error: the stored statement of table " + table.name + " is not used: " + why);
    report_.notUsed.push_back("table " + table.name + ": " + why);
    if (table.columns.empty()) return false;
    why = CreateGeneratedTable(output_, *authorizer_, table);
    if (why.empty()) {
        host_.AddLogLine("Table " + table.name + " is made from its parsed columns");
        report_.notUsed.back() += " (made from its parsed columns)";
        return true;
    }
    host_.AddLogLine("Error: " + why);
    return false;
}

// SQLite counted for the AUTOINCREMENT tables as their rows went in; the file's own
// counters, which may stand above every rowid left, take their place.
void RepairBuild::ClearCounters() {
    authorizer_->ExpectDelete("sqlite_sequence");
    if (!output_.Execute("DELETE FROM main.sqlite_sequence"))
        host_.AddLogLine("Error: " + output_.error());
}

bool RepairBuild::Transaction(const char* sql, const std::string& throughModule) {
    if (throughModule.empty())
        authorizer_->ExpectTransaction();
    else
        authorizer_->ExpectInsertThrough(throughModule);
    return output_.Execute(sql);
}

bool RepairBuild::OutputHasTable(const std::string& name) {
    authorizer_->ExpectCheck();
    return output_.TableExists(name);
}

void RepairBuild::CommitRows(uint64_t written, uint64_t failed, RepairReport::Table& table,
                             const std::string& throughModule) {
    if (Transaction("COMMIT", throughModule)) {
        table.rowsWritten = written;
        table.rowsFailed = failed;
        return;
    }
    host_.AddLogLine("Error: " + output_.error());
    Transaction("ROLLBACK", throughModule);
    table.rowsFailed = written + failed;
}

bool RepairBuild::WriteDeletedRows(size_t position, bool history) {
    const TableInfo& table = engine_.schema().tables()[position];
    const TableInfo deleted = DeletedRowsTable(
        table, UnusedTableName(table.name + (history ? "_history" : "_deleted")), history);
    if (!Transaction("BEGIN")) {
        host_.AddLogLine("Error: " + output_.error());
        return true;
    }
    DeletedRowsWriter writer(output_, *authorizer_, table, deleted, host_, buildProgress_);
    const TableLoad load = engine_.LoadFor(position, {LoadOptions::Progress::Writer});
    if (history)
        engine_.LoadHistoryRows(load, writer);
    else
        engine_.LoadDeletedRows(load, writer);
    if (host_.StopRequested()) return false;
    RepairReport::Table written;
    written.name = deleted.name;
    written.created = writer.created;
    CommitRows(writer.written(), writer.failed, written);
    if (!written.created && !written.rowsFailed) return true;
    host_.AddLogLine("Total " + Int32Text(written.rowsWritten) +
                     (history ? " rows of earlier versions of " : " deleted rows of ") +
                     table.name + " inserted in table " + deleted.name);
    report_.tables.push_back(written);
    return true;
}

std::string RepairBuild::UnusedTableName(const std::string& name) {
    auto taken = [&](const std::string& candidate) {
        for (const TableInfo& table : engine_.schema().tables())
            if (EqualsIgnoringCase(table.name, candidate)) return true;
        return OutputHasTable(candidate);
    };
    std::string candidate = name;
    for (int n = 2; taken(candidate); ++n) candidate = name + "_" + std::to_string(n);
    return candidate;
}

bool RepairBuild::WriteObjects(ObjectKind kind) {
    const Schema& schema = engine_.schema();
    for (int64_t position : request_.Objects(kind)) {
        if (host_.StopRequested()) return false;
        if (position < 0 || static_cast<size_t>(position) >= schema.Count(kind)) continue;
        const std::string& sql = schema.Sql(kind, static_cast<size_t>(position));
        const std::string& name = schema.Name(kind, static_cast<size_t>(position));
        wroteAnything_ = true;
        const std::string why = CreateObject(output_, *authorizer_, kind, name, sql);
        if (!why.empty()) {
            host_.AddLogLine(std::string("Error: ") + ObjectKindWord(kind) + " " + name +
                             " is left out: " + why);
            report_.notUsed.push_back(std::string(ObjectKindWord(kind)) + " " + name + ": " + why);
        }
        host_.SetProgressPosition(buildProgress_++);
    }
    return true;
}

// The output replaces nothing until SQLite finds it sound and every table holds the
// rows the report will say went in.
bool RepairBuild::Finish() {
    std::error_code error;
    if (!wroteAnything_) {
        CloseOutput();
        fs::remove(temporaryPath_, error);
        return true;
    }
    const std::string fault = CheckRebuiltDatabase(output_, *authorizer_, report_);
    if (!fault.empty()) return Fail(fault);
    CloseOutput();
    fs::rename(temporaryPath_, report_.outputPath, error);
    if (error) return Fail(error.message());
    report_.completed = true;
    return true;
}

}  // namespace

RepairStyle Format3RepairStyle(const sqlite_base& engine) {
    uint64_t size = engine.host->file.pageSize;
    bool powerOfTwo = size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
    return {"Creating Database", false, false, powerOfTwo ? static_cast<int>(size) : 0};
}

RepairStyle Format2RepairStyle() {
    return {" Creating Database ", true, true, 0};
}

bool WriteRepairedDatabase(sqlite_base& engine, const RepairRequest& request,
                           const RepairStyle& style) {
    return RepairBuild(engine, request, style).Run();
}

std::string GeneratedCreateTable(const TableInfo& table, bool withTypes) {
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnInfo& column = table.columns[i];
        if (i) sql += ", ";
        sql += QuoteIdentifier(column.name);
        if (withTypes && !column.declaredType.empty()) sql += " " + column.declaredType;
        if (column.rowidAlias) sql += " PRIMARY KEY";
    }
    return sql + ")";
}

std::string CreateGeneratedTable(SqliteConnection& output, BuildAuthorizer& authorizer,
                                 const TableInfo& table) {
    std::string why = CreateObject(output, authorizer, ObjectKind::Table, table.name,
                                   GeneratedCreateTable(table));
    // A declared type is the file's text as well: one SQLite will not take costs the
    // types, never the table.
    if (!why.empty())
        why = CreateObject(output, authorizer, ObjectKind::Table, table.name,
                           GeneratedCreateTable(table, false));
    return why;
}

}  // namespace pw
