#pragma once
// The command line of quillo-send: options anywhere among the recipients, as "-s TEXT", "-sTEXT",
// "--subject TEXT" or "--subject=TEXT"; flags may be grouped ("-tv"); "--" ends the options.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kDefaultMaxLength = 80;  // as the window's Message field
inline constexpr int kDefaultTimeoutSeconds = 60;     // as the library's reply time-out
inline constexpr int kMaxTimeoutSeconds = 3600;

struct SendArguments {
    std::vector<std::string> recipients;  // addresses or names of recipients.txt
    std::optional<std::string> subject;
    std::optional<std::string> message;   // unset: the text comes from standard input
    std::optional<std::string> configFile;  // unset: see DefaultSettingsFile
    bool readHeader = false;              // -t: To, Cc, Bcc and Subject from a header on standard input
    std::size_t maxLength = kDefaultMaxLength;  // characters; 0: no limit
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool dryRun = false;
    bool allowRetired = false;            // send through gateways that no longer deliver
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. False with a one-line problem for a usage error
// (an unknown option, a missing or bad value, -m with -t).
bool ParseSendArguments(const std::vector<std::string>& arguments, SendArguments& out, std::string& problem);

// The text of --help.
std::string SendUsage();
