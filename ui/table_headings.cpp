#include "ui/table_headings.h"

#include <optional>

#include "core/column_types.h"

namespace pw::ui {
namespace {

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "name+a~b~#5": each label up to its "~", between the first "+" and the "#" after a "~".
std::vector<std::string> SplitDescriptor(std::string_view descriptor) {
    std::vector<std::string> labels;
    size_t at = descriptor.find('+');
    if (at == std::string_view::npos) return labels;
    ++at;
    while (at < descriptor.size() && descriptor[at] != '#') {
        size_t end = descriptor.find('~', at);
        if (end == std::string_view::npos) break;
        labels.emplace_back(descriptor.substr(at, end - at));
        at = end + 1;
    }
    return labels;
}

// The descriptor is the table's name, "+", one label per column each followed by "~",
// then "#" and the root page: read backwards, every column's label is its name, with
// or without the key mark.
std::optional<std::vector<std::string>> MatchColumns(std::string_view descriptor,
                                                     const TableInfo& table) {
    size_t hash = descriptor.rfind('#');
    if (hash == std::string_view::npos) return std::nullopt;
    std::string_view rest = descriptor.substr(0, hash);
    std::vector<std::string> labels(table.columns.size());
    for (size_t i = table.columns.size(); i-- > 0;) {
        const std::string& name = table.columns[i].name;
        std::string marked = name + std::string(kKeyMark) + "~";
        std::string plain = name + "~";
        if (EndsWith(rest, marked)) {
            labels[i] = marked.substr(0, marked.size() - 1);
            rest.remove_suffix(marked.size());
        } else if (EndsWith(rest, plain)) {
            labels[i] = name;
            rest.remove_suffix(plain.size());
        } else {
            return std::nullopt;
        }
    }
    if (!EndsWith(rest, "+")) return std::nullopt;
    return labels;
}

}  // namespace

std::vector<std::string> TableHeadings(std::string_view descriptor, const TableInfo* table) {
    if (table) {
        if (auto labels = MatchColumns(descriptor, *table)) return *labels;
    }
    return SplitDescriptor(descriptor);
}

}  // namespace pw::ui
