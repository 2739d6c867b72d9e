/*
 * Copies the few fields the engine uses out of a database's first 100 bytes into a FileHeader, and
 * turns the header's text-encoding number into a TextEncoding.
 */
#include "format3/file_header.h"

#include "core/byte_cursor.h"
#include "core/probe.h"
#include "core/sql_tokenizer.h"

namespace pw::format3 {

FileHeader ParseFileHeader(std::span<const uint8_t> bytes) {
    FileHeader header;
    // A shorter buffer leaves every field at its default, so signatureOk stays false.
    if (bytes.size() < 100) return header;
    header.signatureOk = EqualsIgnoringCase(AsText(bytes.first(15)), kFormat3Signature);
    header.pageSize = static_cast<uint32_t>(HeaderPageSize(bytes[16], bytes[17]));
    header.reservedBytes = bytes[20];
    // Each U32BE read advances four bytes: 32 then 36, and after the seek 52 then 56.
    ByteCursor cursor(bytes, 32);
    header.firstFreelistTrunk = cursor.U32BE();
    header.freelistPages = cursor.U32BE();
    cursor.Seek(52);
    header.largestRootPage = cursor.U32BE();
    header.textEncoding = cursor.U32BE();
    return header;
}

TextEncoding EncodingFromHeader(uint32_t field) {
    switch (field) {
        case 1:
            return TextEncoding::Utf8;
        case 2:
            return TextEncoding::Utf16le;
        case 3:
            return TextEncoding::Utf16be;
        // This includes the 0 left by a header that was too short.
        default:
            return TextEncoding::None;
    }
}

}  // namespace pw::format3
