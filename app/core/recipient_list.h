#pragma once
// Reading the lines of recipients.txt into entries: one recipient a line (a bare address or
// Name <address>, see recipient_line.h), LF or CR LF line ends (a CR elsewhere is part of its
// line), a Ctrl+Z ending the text. The one reader of the file for the window's list and for
// quillo-send's names; each opens the file in its own way.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kRecipientFileName = "recipients.txt";
// Ends the text wherever it stands: what follows it is never read.
inline constexpr char kRecipientTextEnd = '\x1A';
// Longest entry of a bare address; a longer line is cut into pieces of this length, each its own
// entry (a line of exactly this length is followed by an empty entry).
inline constexpr std::size_t kMaxRecipientLength = 79;
// Longest line in the Name <address> form that is one entry however long; a longer one is read
// as a bare address.
inline constexpr std::size_t kMaxNamedRecipientLength = 512;
// Entries read at most from one file; the rest is ignored, as if the file ended there.
inline constexpr std::size_t kMaxRecipients = 10000;

// The entries of the text read from fd, in file order, until its end, a read error or a Ctrl+Z,
// at most kMaxRecipients of them: each line one entry (an empty line an empty one) or, when it is
// too long for one, its pieces as above. Entries are the file's bytes, whatever their encoding.
// fd stays open.
std::vector<std::string> ReadRecipientEntries(int fd);

// The same from the file's text already read.
std::vector<std::string> RecipientEntries(std::string_view text);

// Whether a line (with its line end) is read as exactly one entry.
bool IsOneRecipientEntry(std::string_view line);
