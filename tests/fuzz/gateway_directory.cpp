// The gateway directory's format, as a user's gateways.txt may hold anything: every line gives
// an entry or a problem with its number, never both and never out of order; every entry is well
// formed, makes an address when it has an address form, and that address leads back to an entry
// of the same domain.
#include "app/core/gateway_address.h"
#include "app/core/gateway_directory.h"
#include "app/core/gateway_status.h"
#include "app/core/gateway_template.h"
#include "platform/text/ascii_text.h"
#include "support/fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

std::string DomainOf(std::string_view address) { return LowerAscii(address.substr(address.rfind('@') + 1)); }

// A phone number in the form the entry wants.
std::string NumberFor(const GatewayEntry& entry)
{
    switch (entry.numberForm) {
    case NumberForm::National: return std::string(static_cast<std::size_t>(entry.nationalDigits), '5');
    case NumberForm::International: return "+49 170 1234567";
    case NumberForm::Any: return "(0170) 123-4567";
    }
    return {};
}

void CheckEntry(const GatewayEntry& entry, const std::vector<GatewayEntry>& entries)
{
    FUZZ_CHECK(!entry.id.empty() && !entry.name.empty());
    FUZZ_CHECK(entry.country == "-" || entry.country.size() == 2);
    FUZZ_CHECK(entry.numberForm != NumberForm::National || (entry.nationalDigits >= 1 && entry.nationalDigits <= 15));
    FUZZ_CHECK(entry.retired || entry.retiredOn.year == 0);
    FUZZ_CHECK(FormatGatewayDate(entry.retiredOn).empty() == (entry.retiredOn.year == 0));
    const std::string question = RetiredGatewayQuestion(entry, {2026, 12, 12});
    FUZZ_CHECK(question.empty() == GatewayDelivers(entry, {2026, 12, 12}));

    std::map<std::string, std::string> fields;
    for (const std::string& field : GatewayAccountFields(entry))
        fields.emplace(field, "v");
    const GatewayAddress made = MakeGatewayAddress(entry, NumberFor(entry), fields);
    FUZZ_CHECK(made.error.empty() == (entry.addressTemplate != "-"));
    if (!made.error.empty())
        return;
    FUZZ_CHECK(std::count(made.address.begin(), made.address.end(), '@') == 1);
    const GatewayEntry* found = FindGatewayForAddress(entries, made.address);
    FUZZ_CHECK(found != nullptr);
    AddressTemplate parsed;
    std::string error;
    FUZZ_CHECK(ParseAddressTemplate(found->addressTemplate, parsed, error) && parsed.domain == DomainOf(made.address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    const ParsedGateways parsed = ParseGatewayDirectory(text);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

    int previous = 0;
    for (const GatewayLineProblem& problem : parsed.problems) {
        FUZZ_CHECK(problem.line > previous && problem.line <= lines);
        FUZZ_CHECK(!problem.message.empty());
        previous = problem.line;
    }
    FUZZ_CHECK(parsed.entries.size() + parsed.problems.size() <= static_cast<std::size_t>(lines));
    std::set<std::string> ids;
    for (const GatewayEntry& entry : parsed.entries) {
        FUZZ_CHECK(ids.insert(entry.id).second);
        CheckEntry(entry, parsed.entries);
    }

    // As a user's file over the shipped directory: each id once, the user's entries as given.
    std::vector<GatewayEntry> merged = ParseGatewayDirectory(ShippedGatewayText()).entries;
    MergeGatewayEntries(merged, parsed.entries);
    ids.clear();
    for (const GatewayEntry& entry : merged)
        FUZZ_CHECK(ids.insert(entry.id).second);
    for (const GatewayEntry& entry : parsed.entries)
        FUZZ_CHECK(std::find(merged.begin(), merged.end(), entry) != merged.end());
    return 0;
}
