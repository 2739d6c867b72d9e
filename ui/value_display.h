#pragma once
// How a value reads in the window, as opposed to its grid text in exports and row
// statements: a blob tells its size ("< Blob 123 bytes >"), and each cell keeps the kind
// of its value, so that a NULL is drawn unlike the text 'NULL' and numbers line up on
// the right. The values themselves are never changed by this.

#include <QStringList>
#include <QVariant>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/date_time_text.h"
#include "core/row.h"
#include "core/row_provenance.h"

namespace pw::ui {

// One row as the window shows it: a text and a kind per value.
struct DisplayRow {
    QStringList texts;
    std::vector<ValueKind> kinds;
    // Where a row held only as its texts was found (a deleted row, a row of an earlier
    // version), for the detail pane.
    std::optional<RowSpot> spot;

    void clear() {
        texts.clear();
        kinds.clear();
        spot.reset();
    }
    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

void AppendDisplayText(std::string& out, const Value& value);
// The display text of value as a column shown on scale reads it: a number as its
// date-time where it is one, anything else as its display text.
void AppendShownText(std::string& out, const Value& value, TimeScale scale);
// The same for a cell held as its display text and kind (a number's text reads back as
// the same number).
QString ShownText(const QString& text, ValueKind kind, TimeScale scale);
// Appends each value to row; scratch is room reused between calls.
void AppendDisplayRow(DisplayRow& row, std::span<const Value> values, std::string& scratch);
// A cell's look for the view's roles other than its text (colour, font, alignment); an
// empty variant leaves the view's default.
QVariant DisplayStyle(ValueKind kind, int role);

}  // namespace pw::ui
