/*
 * Creates a uniquely named folder under the system temporary directory and removes it, with
 * everything in it, on destruction.
 */
#include "tests/support/temp_folder.h"

#include <fstream>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>

namespace quillo::test {

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder under " + std::filesystem::temp_directory_path().string());
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace quillo::test
