// Whether a gateway still delivers on a day, and the question asked before sending to it.
#include "app/core/gateway_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the retired flag and its date are set; every other field keeps its default, which is enough
// for the status functions checked here.
GatewayEntry RetiredOn(GatewayDate date)
{
    GatewayEntry entry;
    entry.retired = true;
    entry.retiredOn = date;
    return entry;
}

TEST(GatewayStatus, DatesReadAsPreciselyAsTheyAreKnown)
{
    // A date prints as precisely as it is known: day 0 drops the day, month 0 also drops the
    // month, and the all-default date prints as nothing.
    EXPECT_EQ(FormatGatewayDate({2025, 6, 17}), "17 June 2025");
    EXPECT_EQ(FormatGatewayDate({2027, 3, 31}), "31 March 2027");
    EXPECT_EQ(FormatGatewayDate({2024, 12, 0}), "December 2024");
    EXPECT_EQ(FormatGatewayDate({2023, 1, 0}), "January 2023");
    EXPECT_EQ(FormatGatewayDate({2023, 0, 0}), "2023");
    EXPECT_EQ(FormatGatewayDate({}), "");
}

// A dated retirement still delivers before its first day and asks from that day on. A month counts
// from its first day, so {2024, 12, 0} asks from 1 December; a year counts from 1 January. Retired
// with no date asks on any day. Full dates read "on", months and years read "in".
TEST(GatewayStatus, RetiredGatewaysAskBeforeSendingFromTheirDateOn)
{
    const GatewayEntry active;
    const struct {
        const char* name;
        GatewayEntry entry;
        GatewayDate today;
        std::string question;  // empty: still delivers
    } cases[] = {
        {"active", active, {2026, 12, 12}, ""},
        {"retired on a day", RetiredOn({2025, 6, 17}), {2026, 12, 12},
         "This gateway stopped delivering on 17 June 2025. Send anyway?"},
        {"on that very day", RetiredOn({2025, 6, 17}), {2025, 6, 17},
         "This gateway stopped delivering on 17 June 2025. Send anyway?"},
        {"the day before", RetiredOn({2025, 6, 17}), {2025, 6, 16}, ""},
        {"a day to come", RetiredOn({2027, 3, 31}), {2026, 12, 12}, ""},
        {"a day to come, reached", RetiredOn({2027, 3, 31}), {2027, 4, 1},
         "This gateway stopped delivering on 31 March 2027. Send anyway?"},
        {"a month", RetiredOn({2024, 12, 0}), {2024, 12, 1},
         "This gateway stopped delivering in December 2024. Send anyway?"},
        {"before the month", RetiredOn({2024, 12, 0}), {2024, 11, 30}, ""},
        {"a year", RetiredOn({2023, 0, 0}), {2023, 1, 1}, "This gateway stopped delivering in 2023. Send anyway?"},
        {"before the year", RetiredOn({2023, 0, 0}), {2022, 12, 31}, ""},
        {"no date", RetiredOn({}), {2000, 1, 1}, "This gateway has stopped delivering. Send anyway?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RetiredGatewayQuestion(c.entry, c.today), c.question);
        // GatewayDelivers has to agree with the question being empty, so sending and asking can
        // never disagree for the same day.
        EXPECT_EQ(GatewayDelivers(c.entry, c.today), c.question.empty());
    }

    GatewayEntry noted = RetiredOn({2025, 6, 17});
    noted.note = "Shut down.";
    // The date sets the tense: after the end it reads "Retired: stopped…", before the end "Stops
    // delivering…". The note follows after a space; without a date only "Retired." remains.
    EXPECT_EQ(DescribeGatewayStatus(noted, {2026, 1, 1}), "Retired: stopped delivering on 17 June 2025. Shut down.");
    EXPECT_EQ(DescribeGatewayStatus(noted, {2025, 1, 1}), "Stops delivering on 17 June 2025. Shut down.");
    EXPECT_EQ(DescribeGatewayStatus(RetiredOn({2024, 12, 0}), {2026, 1, 1}),
              "Retired: stopped delivering in December 2024.");
    EXPECT_EQ(DescribeGatewayStatus(RetiredOn({}), {2026, 1, 1}), "Retired.");
    noted.retired = false;
    // An entry that is not retired shows only its note, and with no note the text is empty.
    EXPECT_EQ(DescribeGatewayStatus(noted, {2026, 1, 1}), "Shut down.");
    EXPECT_EQ(DescribeGatewayStatus(active, {2026, 1, 1}), "");

    // The same phrase as in DescribeGatewayStatus, lower-case and without "Retired:" or the note,
    // chosen by today's date.
    EXPECT_EQ(GatewayEndPhrase(RetiredOn({2027, 3, 31}), {2026, 12, 12}), "stops delivering on 31 March 2027");
    EXPECT_EQ(GatewayEndPhrase(RetiredOn({2024, 12, 0}), {2026, 1, 1}), "stopped delivering in December 2024");
    EXPECT_EQ(GatewayEndPhrase(active, {2026, 1, 1}), "");

    // Today reads the system clock, so only a plausible year and the ranges of month and day are
    // checked.
    const GatewayDate today = Today();
    EXPECT_GE(today.year, 2025);
    EXPECT_TRUE(today.month >= 1 && today.month <= 12 && today.day >= 1 && today.day <= 31);
}

// The days left before a gateway's end, across months, years and a leap day; none once it has
// ended or when no end is known.
TEST(GatewayStatus, DaysUntilTheEndCountFromItsFirstDay)
{
    // Days are counted up to the end's first day. {2027, 3, 0} from 31 December 2026: 31 days to
    // 31 January, 28 more to 28 February, 1 more to 1 March, which is 60. 2028 is a leap year, so
    // 1 February to 1 March is 29. On or after the end day, or with no date, there is no count.
    const struct {
        GatewayEntry entry;
        GatewayDate today;
        std::optional<int> days;
    } cases[] = {
        {RetiredOn({2027, 3, 31}), {2027, 3, 30}, 1},
        {RetiredOn({2027, 3, 31}), {2026, 12, 31}, 90},
        {RetiredOn({2027, 3, 31}), {2026, 12, 30}, 91},
        {RetiredOn({2028, 3, 1}), {2028, 2, 1}, 29},
        {RetiredOn({2027, 3, 0}), {2026, 12, 31}, 60},
        {RetiredOn({2027, 0, 0}), {2026, 12, 31}, 1},
        {RetiredOn({2027, 3, 31}), {2027, 3, 31}, std::nullopt},
        {RetiredOn({2025, 6, 17}), {2026, 12, 12}, std::nullopt},
        {RetiredOn({}), {2026, 12, 12}, std::nullopt},
        {GatewayEntry{}, {2026, 12, 12}, std::nullopt},
    };
    // A failure prints both dates as words, which makes an off-by-one day easy to spot.
    for (const auto& c : cases)
        EXPECT_EQ(DaysUntilGatewayEnds(c.entry, c.today), c.days)
            << FormatGatewayDate(c.entry.retiredOn) << " from " << FormatGatewayDate(c.today);
}

}  // namespace
