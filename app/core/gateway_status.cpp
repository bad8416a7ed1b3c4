#include "app/core/gateway_status.h"

#include "platform/local_time.h"

#include <tuple>

namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// "on 17 June 2025", "in December 2024", "in 2023".
std::string WhenItEnds(const GatewayDate& end)
{
    return (end.day != 0 ? "on " : "in ") + FormatGatewayDate(end);
}

}  // namespace

std::string FormatGatewayDate(const GatewayDate& date)
{
    if (date.year == 0)
        return {};
    std::string text = std::to_string(date.year);
    if (date.month >= 1 && date.month <= 12)
        text = std::string(kMonths[date.month - 1]) + " " + text;
    if (date.month >= 1 && date.day >= 1)
        text = std::to_string(date.day) + " " + text;
    return text;
}

bool GatewayDelivers(const GatewayEntry& entry, const GatewayDate& today)
{
    if (!entry.retired)
        return true;
    if (entry.retiredOn.year == 0)
        return false;
    const GatewayDate& end = entry.retiredOn;
    return std::make_tuple(today.year, today.month, today.day) <
           std::make_tuple(end.year, end.month == 0 ? 1 : end.month, end.day == 0 ? 1 : end.day);
}

std::string RetiredGatewayQuestion(const GatewayEntry& entry, const GatewayDate& today)
{
    if (GatewayDelivers(entry, today))
        return {};
    const GatewayDate& end = entry.retiredOn;
    if (end.year == 0)
        return "This gateway has stopped delivering. Send anyway?";
    return "This gateway stopped delivering " + WhenItEnds(end) + ". Send anyway?";
}

std::string DescribeGatewayStatus(const GatewayEntry& entry, const GatewayDate& today)
{
    std::string status;
    if (entry.retired && entry.retiredOn.year == 0)
        status = "Retired.";
    else if (entry.retired && GatewayDelivers(entry, today))
        status = "Stops delivering " + WhenItEnds(entry.retiredOn) + ".";
    else if (entry.retired)
        status = "Retired: stopped delivering " + WhenItEnds(entry.retiredOn) + ".";
    if (!status.empty() && !entry.note.empty())
        status += ' ';
    return status + entry.note;
}

GatewayDate Today()
{
    const LocalTime now = CurrentLocalTime();
    return {now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
}
