/*
 * Turns a gateway entry's retirement fields into a yes or no on delivery, a day count and the
 * sentences shown to a person, each judged against a date the caller passes in. GatewayDelivers is
 * the one test that the phrase, question, day count and status build on; it compares std::chrono
 * days, with a missing month or day taken as 1. Today reads the local clock to give callers that
 * date.
 */
#include "app/core/gateway_status.h"

#include "platform/local_time.h"

#include <chrono>

namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// "on 17 June 2025", "in December 2024", "in 2023".
std::string WhenItEnds(const GatewayDate& end)
{
    return (end.day != 0 ? "on " : "in ") + FormatGatewayDate(end);
}

// A date known only by its month or year counts from the first day of it.
std::chrono::sys_days FirstDay(const GatewayDate& date)
{
    // Example: {2024, 12, 0} becomes 2024-12-01, so a retirement in December 2024 counts as
    // stopped from 1 December on.
    return std::chrono::year_month_day{std::chrono::year{date.year}, std::chrono::month{date.month == 0 ? 1u : unsigned(date.month)},
                                       std::chrono::day{date.day == 0 ? 1u : unsigned(date.day)}};
}

}  // namespace

std::string FormatGatewayDate(const GatewayDate& date)
{
    // Year 0 means no date, so nothing is written; the callers in this file reach WhenItEnds only
    // for a retiredOn with a year.
    if (date.year == 0)
        return {};
    std::string text = std::to_string(date.year);
    // The parts are put in front one by one: {2025, 6, 17} builds "2025", then "June 2025", then
    // "17 June 2025".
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
    // Retired without a date means already stopped. With a date, only a day strictly before its
    // first day still delivers, so on the retirement day itself this is false.
    if (entry.retiredOn.year == 0)
        return false;
    return FirstDay(today) < FirstDay(entry.retiredOn);
}

std::string GatewayEndPhrase(const GatewayEntry& entry, const GatewayDate& today)
{
    if (!entry.retired)
        return {};
    if (entry.retiredOn.year == 0)
        return "has stopped delivering";
    return (GatewayDelivers(entry, today) ? "stops delivering " : "stopped delivering ") + WhenItEnds(entry.retiredOn);
}

std::optional<int> DaysUntilGatewayEnds(const GatewayEntry& entry, const GatewayDate& today)
{
    if (!entry.retired || entry.retiredOn.year == 0 || !GatewayDelivers(entry, today))
        return std::nullopt;
    // Reached only while today is before the end, so the count is at least 1: today 30 March, end
    // 31 March gives 1.
    return static_cast<int>((FirstDay(entry.retiredOn) - FirstDay(today)).count());
}

std::string RetiredGatewayQuestion(const GatewayEntry& entry, const GatewayDate& today)
{
    if (GatewayDelivers(entry, today))
        return {};
    // The phrase is never empty here, since an entry that does not deliver is retired.
    return "This gateway " + GatewayEndPhrase(entry, today) + ". Send anyway?";
}

std::string DescribeGatewayStatus(const GatewayEntry& entry, const GatewayDate& today)
{
    std::string status;
    // The undated case goes first: GatewayDelivers is false for it, and the last branch would
    // otherwise format a date with no year.
    if (entry.retired && entry.retiredOn.year == 0)
        status = "Retired.";
    else if (entry.retired && GatewayDelivers(entry, today))
        status = "Stops delivering " + WhenItEnds(entry.retiredOn) + ".";
    else if (entry.retired)
        status = "Retired: stopped delivering " + WhenItEnds(entry.retiredOn) + ".";
    // The space goes only between two non-empty parts, so an empty note leaves "Retired." and an
    // empty status gives the note alone.
    if (!status.empty() && !entry.note.empty())
        status += ' ';
    return status + entry.note;
}

GatewayDate Today()
{
    const LocalTime now = CurrentLocalTime();
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return {now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
}
