/*
 * Makes a unique folder under the system temporary directory with mkdtemp, which fills in the
 * XXXXXX in place.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace rk::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rktest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Errors are ignored, so a destructor never throws.
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace rk::test
