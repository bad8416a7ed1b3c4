#pragma once
// Whether a gateway still delivers, and the question asked before sending to one that does not.
#include "app/core/gateway_entry.h"

#include <optional>
#include <string>

// "17 June 2025", "December 2024" or "2023", as precise as the date; empty for no date.
std::string FormatGatewayDate(const GatewayDate& date);

// Whether the entry delivers on today (a full date): active, or retired on a date still to
// come. A retirement known only by its month or year counts from the first day of it.
bool GatewayDelivers(const GatewayEntry& entry, const GatewayDate& today);

// How the entry's end goes on after "This gateway ": once it no longer delivers "stopped
// delivering on 17 June 2025" ("in December 2024", "in 2023"), or "has stopped delivering" without
// a date; while its end is still to come "stops delivering on 31 March 2027"; empty while it
// delivers with no end in sight.
std::string GatewayEndPhrase(const GatewayEntry& entry, const GatewayDate& today);

// The days from today to the day the entry stops delivering (1 on the day before); unset for an
// entry with no end date to come (active, retired without a date, or already stopped).
std::optional<int> DaysUntilGatewayEnds(const GatewayEntry& entry, const GatewayDate& today);

// "This gateway stopped delivering on 17 June 2025. Send anyway?" (or "in December 2024",
// "in 2023", or without a date "This gateway has stopped delivering. Send anyway?"); empty
// while the entry still delivers.
std::string RetiredGatewayQuestion(const GatewayEntry& entry, const GatewayDate& today);

// The gateway's state for a person, then its note: "Retired: stopped delivering on 17 June 2025.
// <note>", "Stops delivering on 31 March 2027. <note>", "Retired. <note>", or the note alone while
// it delivers with no end in sight.
std::string DescribeGatewayStatus(const GatewayEntry& entry, const GatewayDate& today);

// The local date now.
GatewayDate Today();
