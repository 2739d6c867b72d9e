#include "core/deleted_origin.h"

namespace pw {

std::string DescribeOrigin(const DeletedOrigin& origin) {
    const char* space = "";
    switch (origin.space) {
        case FreeSpace::None:
            return {};
        case FreeSpace::Freeblock:
            space = "freeblock";
            break;
        case FreeSpace::Unallocated:
            space = "unallocated";
            break;
        case FreeSpace::FreelistPage:
            space = "freelist";
            break;
    }
    return "page " + std::to_string(origin.page) + " offset " + std::to_string(origin.offset) +
           " " + space;
}

}  // namespace pw
