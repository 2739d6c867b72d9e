/*
 * Turns stored values into the texts and looks of grid cells. AppendDisplayText differs from the
 * grid text only for blobs, the shown-text functions put a date-time in place of a number where
 * the column's scale reads one as such, and AppendDisplayRow fills a DisplayRow's texts and kinds
 * side by side.
 */
#include "ui/value_display.h"

#include <QColor>
#include <QFont>

#include "core/value_text.h"

namespace pw::ui {

void AppendDisplayText(std::string& out, const Value& value) {
    if (value.kind != ValueKind::Blob) return AppendGridText(out, value);
    const size_t size = value.bytes.size();
    // A size of 1 reads "< Blob 1 byte >"; any other size, zero included, takes "bytes".
    out.append("< Blob ").append(std::to_string(size)).append(size == 1 ? " byte >" : " bytes >");
}

void AppendShownText(std::string& out, const Value& value, TimeScale scale) {
    if (!AppendDateTime(out, value, scale)) AppendDisplayText(out, value);
}

QString ShownText(const QString& text, ValueKind kind, TimeScale scale) {
    if (scale == TimeScale::Stored) return text;
    bool ok = false;
    Value value;
    // Only an integer or real text is parsed; for any other kind ok stays false and the text is
    // returned as given.
    if (kind == ValueKind::Integer) value = Value::Integer(text.toLongLong(&ok));
    if (kind == ValueKind::Real) value = Value::Real(text.toDouble(&ok));
    std::string shown;
    if (!ok || !AppendDateTime(shown, value, scale)) return text;
    return QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()));
}

void AppendDisplayRow(DisplayRow& row, std::span<const Value> values, std::string& scratch) {
    for (const Value& value : values) {
        scratch.clear();
        AppendDisplayText(scratch, value);
        row.texts.push_back(
            QString::fromUtf8(scratch.data(), static_cast<qsizetype>(scratch.size())));
        // Pushed together with each text, so texts and kinds keep the same length, index for
        // index.
        row.kinds.push_back(value.kind);
    }
}

QVariant DisplayStyle(ValueKind kind, int role) {
    // Numbers align right and everything else left, all centred vertically; only NULL is drawn
    // grey and italic.
    const bool number = kind == ValueKind::Integer || kind == ValueKind::Real;
    switch (role) {
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        case Qt::ForegroundRole:
            if (kind == ValueKind::Null) return QColor(Qt::gray);
            return {};
        case Qt::FontRole:
            if (kind == ValueKind::Null) {
                QFont font;
                font.setItalic(true);
                return font;
            }
            return {};
        default:
            return {};
    }
}

}  // namespace pw::ui
