/*
 * Turns the send tool's argument list into SendArguments: short options may be clustered, long
 * options take a value after '=' or as the next argument, and '--' ends the options. The table
 * kOptions maps each spelling to an Option, and Apply checks and stores one option's value.
 * ParseSendArguments walks the arguments, puts everything that is not an option into recipients,
 * and stops at the first problem, which it reports as one line. SendUsage is the matching help
 * text.
 */
#include "send/command_line.h"

#include <charconv>

namespace {

enum class Option { Subject, Message, Config, Header, MaxLength, Timeout, DryRun, AllowRetired, Verbose, Help, Version };

// One option's spellings (a short letter, a long name or both) and whether it takes a value.
struct OptionName {
    char shortName;  // 0: none
    const char* longName;
    bool takesValue;
    Option option;
};

constexpr OptionName kOptions[] = {
    {'s', "subject", true, Option::Subject},     {'m', "message", true, Option::Message},
    {'C', "config", true, Option::Config},       {'t', nullptr, false, Option::Header},
    {0, "max-length", true, Option::MaxLength},  {0, "timeout", true, Option::Timeout},
    {0, "dry-run", false, Option::DryRun},       {0, "allow-retired", false, Option::AllowRetired},
    {'v', "verbose", false, Option::Verbose},    {'h', "help", false, Option::Help},
    {0, "version", false, Option::Version},
};

// Entries with no short letter are skipped, so a zero byte in an argument never matches one.
const OptionName* FindShort(char c)
{
    for (const OptionName& o : kOptions)
        if (o.shortName != 0 && o.shortName == c)
            return &o;
    return nullptr;
}

const OptionName* FindLong(const std::string& name)
{
    for (const OptionName& o : kOptions)
        if (o.longName != nullptr && name == o.longName)
            return &o;
    return nullptr;
}

// Accepts only a whole decimal from 0 to limit: "12x", "", "-3", "+5" and values beyond long
// long's range all fail.
bool ParseNumber(const std::string& text, long long limit, long long& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && value >= 0 && value <= limit;
}

bool Apply(const OptionName& o, const std::string& value, SendArguments& out, std::string& problem)
{
    long long number = 0;
    switch (o.option) {
    case Option::Subject: out.subject = value; break;
    case Option::Message: out.message = value; break;
    case Option::Config:
        // An empty value, as from --config= or -C "", is refused.
        if (value.empty()) {
            problem = "--config needs a file name";
            return false;
        }
        out.configFile = value;
        break;
    case Option::Header: out.readHeader = true; break;
    case Option::MaxLength:
        if (!ParseNumber(value, 1'000'000'000, number)) {
            problem = "--max-length takes a number of characters (0: no limit), not \"" + value + "\"";
            return false;
        }
        out.maxLength = static_cast<std::size_t>(number);
        break;
    case Option::Timeout:
        // Zero passes ParseNumber but is refused here, so a timeout is always at least one second.
        if (!ParseNumber(value, kMaxTimeoutSeconds, number) || number == 0) {
            problem = "--timeout takes seconds from 1 to " + std::to_string(kMaxTimeoutSeconds) + ", not \"" + value + "\"";
            return false;
        }
        out.timeoutSeconds = static_cast<int>(number);
        break;
    case Option::DryRun: out.dryRun = true; break;
    case Option::AllowRetired: out.allowRetired = true; break;
    case Option::Verbose: out.verbose = true; break;
    case Option::Help: out.help = true; break;
    case Option::Version: out.version = true; break;
    }
    return true;
}

}  // namespace

bool ParseSendArguments(const std::vector<std::string>& arguments, SendArguments& out, std::string& problem)
{
    // out is reset first, so nothing from an earlier call survives, even when parsing fails part
    // way.
    out = SendArguments{};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone '-' and any argument not starting with '-' are recipients, as is everything after
        // '--'.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            out.recipients.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The value of an option: glued to it, or the next argument.
        const auto takeValue = [&](const OptionName& o, const std::string& spelled, std::string glued, bool hasGlued) {
            // A glued value is taken even when it is empty, so --subject= gives an empty subject.
            if (hasGlued)
                return Apply(o, glued, out, problem);
            if (i + 1 == arguments.size()) {
                problem = spelled + " needs a value";
                return false;
            }
            // The next argument is consumed whatever it looks like, so "-s -v" gives the subject
            // "-v", and i moves past it.
            return Apply(o, arguments[++i], out, problem);
        };
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            // The name stops at the first '=': "--timeout=30" gives the name "timeout" and the
            // value "30".
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionName* o = FindLong(name);
            if (o == nullptr) {
                problem = "unknown option --" + name;
                return false;
            }
            if (!o->takesValue) {
                if (equals != std::string::npos) {
                    problem = "--" + name + " takes no value";
                    return false;
                }
                // Apply cannot fail for an option that takes no value, so its result is not
                // checked.
                Apply(*o, {}, out, problem);
                continue;
            }
            if (!takeValue(*o, "--" + name, equals == std::string::npos ? std::string() : argument.substr(equals + 1),
                           equals != std::string::npos))
                return false;
            continue;
        }
        // The letters of a cluster are read in turn, and the first one that takes a value takes
        // the rest of the argument or, when nothing is left, the next argument. So "-vsHi" sets
        // verbose and the subject "Hi", and "-vs Hi" does the same.
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const OptionName* o = FindShort(argument[at]);
            if (o == nullptr) {
                problem = std::string("unknown option -") + argument[at];
                return false;
            }
            if (!o->takesValue) {
                Apply(*o, {}, out, problem);
                continue;
            }
            if (!takeValue(*o, std::string("-") + argument[at], argument.substr(at + 1), at + 1 < argument.size()))
                return false;
            // The rest of the cluster was the value, so no further letters are read.
            break;
        }
    }
    // This is checked after every argument, so -m and -t conflict in either order.
    if (out.readHeader && out.message) {
        problem = "-m and -t both give the message: use one";
        return false;
    }
    return true;
}

std::string SendUsage()
{
    // Each option of kOptions appears here, so a change to the table needs one in this text too.
    return "Usage: quillo-send [options] RECIPIENT...\n"
           "Sends one short text to phones through an e-mail-to-SMS gateway, with the account of\n"
           "quillo.cfg. A RECIPIENT is an address or a name of recipients.txt (beside the settings\n"
           "file). The text comes from -m or from standard input.\n"
           "\n"
           "  -s, --subject TEXT    the subject\n"
           "  -m, --message TEXT    the text (else standard input)\n"
           "  -C, --config FILE     the settings file (default: quillo.cfg in the current folder,\n"
           "                        else in ~/.config/quillo, where the desktop's menu entry keeps it)\n"
           "  -t                    read To:, Cc:, Bcc: and Subject: from a header at the top of\n"
           "                        standard input; the text follows it\n"
           "      --max-length N    refuse a text longer than N characters (default 80; 0: no limit)\n"
           "      --timeout SECONDS how long a reply may keep silent, and take once begun (default 60)\n"
           "      --dry-run         print the message that would be sent; send nothing\n"
           "      --allow-retired   send even through a gateway that no longer delivers\n"
           "  -v, --verbose         show the conversation with the server on standard error\n"
           "  -h, --help            show this help\n"
           "      --version         show the version\n"
           "\n"
           "The password comes from the keyring, else from the command in QUILLO_PASSWORD_COMMAND\n"
           "or the passwordeval setting; never from the command line.\n"
           "Exit status: 0 sent; 64 usage; 65 bad message; 68 host unknown; 69 unavailable or a\n"
           "retired gateway; 75 temporary failure (try again later); 76 protocol error; 77 login\n"
           "refused; 78 configuration error. See quillo-send(1).\n";
}
