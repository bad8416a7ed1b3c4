#pragma once
// A folder of its own for what a test or a test server writes, removed with everything in it
// when the object goes.
#include <filesystem>
#include <string>

namespace quillo::test {

class TempFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    explicit TempFolder(const std::string& prefix = "quillo-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace quillo::test
