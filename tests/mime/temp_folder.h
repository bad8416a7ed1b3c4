#pragma once
// A fresh folder for one test's files, removed with the fixture.
#include "tests/support/temp_folder.h"

#include <string>

#include <gtest/gtest.h>

class TempFolderTest : public ::testing::Test {
protected:
    // Writes the bytes to a file of that name in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& data) { return m_folder.Write(name, data); }

    quillo::test::TempFolder m_folder{"quillo-mime"};
    const std::filesystem::path& m_dir = m_folder.Path();
};
