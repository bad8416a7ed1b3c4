#pragma once
// A throw-away home folder for one test, for code that finds its folders through HOME and the
// XDG settings, and the whole content of a file there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quillo::test {

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR point into a fresh temporary folder for one test.
class TempHome : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quillo-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_DESKTOP_DIR");
        setenv("HOME", m_home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DESKTOP_DIR");
    }
    void TearDown() override
    {
        for (auto& [name, value] : m_saved) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    const std::filesystem::path& Home() const { return m_home; }

    // Every regular file below the home folder, relative to it.
    std::vector<std::string> FilesUnderHome() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), m_home).string());
        return files;
    }

private:
    void Save(const char* name)
    {
        const char* value = std::getenv(name);
        m_saved.emplace_back(name, std::make_pair(value != nullptr, value ? value : ""));
    }

    std::filesystem::path m_home;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

}  // namespace quillo::test
