#pragma once
// One entry of the gateway directory: an e-mail-to-SMS gateway, how its addresses are made and
// whether it still delivers. The directory is data (res/gateways.txt, format in res/README.md).
#include <string>

// A date as precise as its source: a day, a month or only a year (month and day 0 when unknown).
struct GatewayDate {
    int year = 0;  // 0: no date at all
    int month = 0;
    int day = 0;
    bool operator==(const GatewayDate&) const = default;
};

// The phone number a gateway wants in its address.
enum class NumberForm {
    National,       // exactly nationalDigits digits, without the country code
    International,  // country code and number, without "+" (7 to 15 digits)
    Any,            // not documented: the digits as given (1 to 15), without "+"
};

// What the gateway does with the message's subject.
enum class SubjectUse {
    Unknown,  // not documented
    Ignored,  // dropped
    Secret,   // must start with an account secret (a PIN, "ACC=..."), see the note
    Message,  // may carry the message text
};

struct GatewayEntry {
    std::string id;               // unique; a user's entry with the same id replaces this one
    std::string name;             // as the user knows the gateway
    std::string country;          // ISO 3166 two-letter code, or "-" for none in particular
    std::string addressTemplate;  // "{number}@domain", other {fields} allowed; "-" when not known
    NumberForm numberForm = NumberForm::Any;
    int nationalDigits = 0;       // for NumberForm::National
    SubjectUse subject = SubjectUse::Unknown;
    bool retired = false;
    GatewayDate retiredOn;        // retired only; a date to come means it delivers until then
    std::string note;             // one line
    bool operator==(const GatewayEntry&) const = default;
};
