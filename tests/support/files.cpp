/*
 * Reads and writes whole files as byte vectors and forms fixture paths under the PW_TEST_FIXTURES
 * directory; read and write failures throw std::runtime_error.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pw::test {

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so both a failed open and a failed write throw; an existing file is
    // truncated first.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string FixturePath(const std::string& name) {
    return std::string(PW_TEST_FIXTURES) + "/" + name;
}

}  // namespace pw::test
