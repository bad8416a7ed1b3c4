#pragma once
// The line under the Message field: the text's length against the field's limit, and the SMS a
// gateway will make of it.
#include <cstddef>
#include <string>
#include <string_view>

struct SmsSummary {
    std::string count;     // "23 / 80"
    std::string messages;  // "1 SMS (GSM 7-bit)", "Unicode: 1 SMS of 70 characters", ...
    bool warning = false;  // more than limit characters, or more than one SMS
};

SmsSummary SummariseSms(std::string_view utf8, std::size_t limit);
