/*
 * Turns a DeletedOrigin into one line: where the row lay, how its header and values were read,
 * then any earlier version it came from.
 */
#include "core/deleted_origin.h"

namespace pw {

std::string DescribeOrigin(const DeletedOrigin& origin) {
    const char* space = "";
    switch (origin.space) {
        case FreeSpace::None:
            // A live row has no origin to describe, so its text is empty.
            return {};
        case FreeSpace::Freeblock:
            space = " freeblock";
            break;
        case FreeSpace::Unallocated:
            space = " unallocated";
            break;
        case FreeSpace::FreelistPage:
            space = " freelist";
            break;
        case FreeSpace::UnreachablePage:
            space = "";
            break;
    }
    // An unreachable page names itself before the number and adds no space word after the offset.
    std::string text = origin.space == FreeSpace::UnreachablePage ? "unreachable page " : "page ";
    text += std::to_string(origin.page) + " offset " + std::to_string(origin.offset) + space;
    // Only the widest rebuild is named; with no flag set, page 12 offset 340 freeblock reads "page
    // 12 offset 340 freeblock, whole header".
    if (origin.secondTypeRebuilt)
        text += ", header rebuilt (size, first two types)";
    else if (origin.firstTypeRebuilt)
        text += ", header rebuilt (size, first type)";
    else if (origin.headerSizeRebuilt)
        text += ", header rebuilt (size)";
    else
        text += ", whole header";
    if (origin.firstValueUnknown && origin.secondValueUnknown)
        text += ", first two values unknown";
    else if (origin.firstValueUnknown)
        text += ", first value unknown";
    else if (origin.secondValueUnknown)
        text += ", second value unknown";
    if (origin.localPartOnly) text += ", local part only";
    if (!origin.version.empty()) text.append(", in ").append(origin.version);
    return text;
}

}  // namespace pw
