#include "mime/header_fold.h"

#include <algorithm>

#include "platform/text/ascii_text.h"

std::string FoldField(std::string_view field)
{
    const std::size_t n = field.size();
    if (n <= kHeaderLineGoal) return std::string(field);

    // No fold before the end of the value's first word: "Subject:" alone on a line is read
    // differently by some readers.
    // The field name holds no white space: a colon after the first blank is part of the value.
    std::size_t firstFold = field.find_first_of(": \t");
    firstFold = firstFold != std::string_view::npos && field[firstFold] == ':' ? firstFold + 1 : 0;
    while (firstFold < n && IsBlank(field[firstFold])) ++firstFold;
    while (firstFold < n && !IsBlank(field[firstFold])) ++firstFold;
    // No fold after the last word: the last line would be white space alone.
    std::size_t lastWord = n;  // one past the last character that is not white space
    while (lastWord > 0 && IsBlank(field[lastWord - 1])) --lastWord;

    std::string out;
    out.reserve(n + n / 16 + 8);
    std::size_t start = 0;  // where the current line's characters begin in the field
    std::size_t pad = 0;    // 1 when a forced break opened the line with a space of its own
    while (pad + (n - start) > kHeaderLineGoal) {
        // A fold must leave a word on the line it ends.
        std::size_t word = start;
        while (word < n && IsBlank(field[word])) ++word;
        const std::size_t from = std::max(firstFold, word + 1);
        // Folding before position p leaves pad + p - start characters on this line.
        const std::size_t goalEnd = std::min(lastWord, start + kHeaderLineGoal - pad + 1);
        std::size_t fold = 0;
        std::size_t insideRun = 0;
        for (std::size_t p = goalEnd; p-- > from;) {
            if (!IsBlank(field[p])) continue;
            if (!IsBlank(field[p - 1])) {
                fold = p;  // before a run of white space: the run opens the next line
                break;
            }
            if (insideRun == 0) insideRun = p;
        }
        if (fold == 0) fold = insideRun;
        if (fold == 0) {
            // A word too long for 78 characters: fold after it, within 998.
            const std::size_t limitEnd = std::min(lastWord, start + kHeaderLineLimit - pad + 1);
            for (std::size_t p = std::max(from, goalEnd); p < limitEnd && fold == 0; ++p) {
                if (IsBlank(field[p])) fold = p;
            }
        }
        if (fold != 0) {
            out.append(field.substr(start, fold - start));
            out += "\r\n";
            start = fold;
            pad = 0;
            continue;
        }
        if (pad + (n - start) <= kHeaderLineLimit) break;
        // No white space within 998 characters: break the word, leaving a character of it for
        // the next line where there is one.
        std::size_t cut = start + kHeaderLineLimit - pad;
        if (lastWord > start + 1 && lastWord - 1 < cut) cut = lastWord - 1;
        out.append(field.substr(start, cut - start));
        out += "\r\n ";
        start = cut;
        pad = 1;
    }
    out.append(field.substr(start));
    return out;
}

void AppendFoldedField(std::string& header, std::string_view field)
{
    header += FoldField(field);
    header += "\r\n";
}
