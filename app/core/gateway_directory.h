#pragma once
// The gateway directory: the entries shipped with the program (res/gateways.txt), with a user's
// own file of the same format ("gateways.txt" in the working folder) adding entries or replacing
// shipped ones by id.
#include "app/core/gateway_entry.h"

#include <string>
#include <string_view>
#include <vector>

struct GatewayLineProblem {
    int line = 0;  // from 1
    std::string message;
};

struct ParsedGateways {
    std::vector<GatewayEntry> entries;         // in the order of their lines
    std::vector<GatewayLineProblem> problems;  // one per line that gave no entry
};

// Reads the directory format: one entry per line, "#" comments and empty lines aside. A line
// that is not a well-formed entry, or repeats an id of an earlier line, gives a problem with its
// number instead of an entry; the other lines still give theirs.
ParsedGateways ParseGatewayDirectory(std::string_view text);

// Puts each of added into entries: in place of the entry with its id, or else at the end.
void MergeGatewayEntries(std::vector<GatewayEntry>& entries, const std::vector<GatewayEntry>& added);

struct GatewayDirectory {
    std::vector<GatewayEntry> entries;
    std::vector<std::string> problems;  // "gateways.txt, line 3: ..." for the user to see
};

inline constexpr const char* kUserGatewayFile = "gateways.txt";
inline constexpr std::size_t kMaxUserGatewayFile = 1 << 20;

// The directory shipped with the program (res/gateways.txt, compiled in).
std::string_view ShippedGatewayText();

// shipped, then the entries of userFile (read only when it is a regular file reached without a
// link, of at most kMaxUserGatewayFile bytes; a missing file is no problem).
GatewayDirectory LoadGatewayDirectory(std::string_view shipped = ShippedGatewayText(),
                                      const std::string& userFile = kUserGatewayFile);

// The entry whose address domain is the domain of address (after its last "@", any case), or
// null; the first in directory order when several share it.
const GatewayEntry* FindGatewayForAddress(const std::vector<GatewayEntry>& entries, std::string_view address);
