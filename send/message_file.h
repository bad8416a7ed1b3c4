#pragma once
// A single-part message as a mail file, for --dry-run: the header and the body exactly as the
// transmission sends them after DATA, with the transmission's own framing undone (the doubled
// period at the start of a line) and LF line ends, as files on this system have them.
#include <string>

class CMailMessage;

std::string RenderMessageFile(const CMailMessage& mail);
