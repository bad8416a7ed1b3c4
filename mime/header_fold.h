#pragma once
// Header fields within the line lengths that servers and readers take: folded at white space.
#include <cstddef>
#include <string>
#include <string_view>

// A header line should hold at most this many characters, its CR LF not counted...
inline constexpr std::size_t kHeaderLineGoal = 78;
// ...and may never hold more than this many.
inline constexpr std::size_t kHeaderLineLimit = 998;

// One field, "Name: value" on one line (no CR or LF), folded: a CR LF goes in before a space or
// tab wherever the line would pass 78 characters, so taking every CR LF out again gives the
// field back. The value's first word stays on the first line and no line is white space alone.
// A word too long for 78 characters gets a line of its own; only where no white space lies
// within 998 characters does a CR LF and a space go in there, the one fold that adds a
// character to the value. Returns the folded field without a final CR LF.
std::string FoldField(std::string_view field);

// The field folded, with its CR LF, at the end of header.
void AppendFoldedField(std::string& header, std::string_view field);
