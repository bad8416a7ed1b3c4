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
    // The path of the file of that name in the folder.
    std::string PathOf(const std::string& name) const { return (m_path / name).string(); }
    // Writes the bytes to a file of that name in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

}  // namespace quillo::test
