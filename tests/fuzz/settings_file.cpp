// The settings reader on any file content: it must read the first two words (white space of any
// kind around and between them, a Ctrl+Z ending the text), each cut at the longest word it keeps,
// and show one box exactly when a line holds a bad value or the file is larger than the limit. Settings written back with the writer
// must read again as the same words and the same kept lines, without a fault, and writing them
// once more must give the same bytes.
#include "app/core/account_file.h"
#include "app/settings_file.h"
#include "support/fuzz_check.h"
#include "support/private_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool WhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first two words of the text as the file format defines them.
std::vector<std::string> FirstTwoWords(std::string_view text)
{
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> words;
    std::size_t at = 0;
    while (words.size() < 2) {
        while (at < text.size() && WhiteSpace(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !WhiteSpace(text[end]))
            ++end;
        words.emplace_back(text.substr(at, std::min(end - at, kMaxSettingsWord)));
        at = end;
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content = fuzz::PlaceInput("quillo.cfg", data, size);

    AccountSettings settings;
    const bool clean = ReadSettingsFile(nullptr, settings);
    if (content.size() > kMaxSettingsFileBytes) {
        // Refused whole, with one box: never read in part.
        FUZZ_CHECK(!clean && fuzz::MessageBoxCount() == 1 && settings.from.empty());
        return 0;
    }
    FUZZ_CHECK(fuzz::MessageBoxCount() == (clean ? 0 : 1));
    const std::vector<std::string> expected = FirstTwoWords(content);
    FUZZ_CHECK(settings.from == expected[0]);
    FUZZ_CHECK(settings.server == expected[1]);
    std::vector<SettingsProblem> problems;
    AccountSettings again;
    FUZZ_CHECK(ReadAccountSettingsFile(kSettingsFileName, again, problems));
    FUZZ_CHECK(problems.empty() == clean);
    for (const SettingsProblem& problem : problems)
        FUZZ_CHECK(problem.line >= 2 && !problem.text.empty());

    if (!settings.from.empty() && !settings.server.empty()) {
        fuzz::MessageBoxCount() = 0;
        FUZZ_CHECK(WriteSettingsFile(nullptr, settings));
        const std::string written = fuzz::ReadFile("quillo.cfg");
        FUZZ_CHECK(written == FormatAccountSettings(settings));
        FUZZ_CHECK(written.rfind(settings.from + " " + settings.server, 0) == 0);
        AccountSettings back;
        FUZZ_CHECK(ReadSettingsFile(nullptr, back));
        FUZZ_CHECK(back.from == settings.from && back.server == settings.server);
        FUZZ_CHECK(back.keptLines == settings.keptLines);
        FUZZ_CHECK(FormatAccountSettings(back) == written);
        FUZZ_CHECK(fuzz::MessageBoxCount() == 0);
    }
    return 0;
}
