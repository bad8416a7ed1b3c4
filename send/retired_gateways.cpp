/*
 * Checks each recipient's e-mail-to-SMS gateway against today's date, and either refuses the send
 * or collects warnings.
 */
#include "send/retired_gateways.h"

#include "app/core/gateway_directory.h"
#include "app/core/gateway_status.h"

bool CheckRecipientGateways(const std::vector<RecipientLine>& recipients, const std::vector<GatewayEntry>& entries,
                            const GatewayDate& today, bool allowRetired, std::vector<std::string>& warnings,
                            std::string& problem)
{
    for (const RecipientLine& recipient : recipients) {
        const GatewayEntry* gateway = FindGatewayForAddress(entries, recipient.address);
        // Only gateways marked retired are judged; an address with no known gateway passes.
        if (gateway == nullptr || !gateway->retired)
            continue;
        const std::string said = recipient.address + ": the gateway " + gateway->name + " " + GatewayEndPhrase(*gateway, today);
        // A refusal returns at once, and warnings already gathered for earlier recipients stay in
        // warnings.
        if (!GatewayDelivers(*gateway, today)) {
            if (!allowRetired) {
                problem = said + "; --allow-retired sends anyway";
                return false;
            }
            warnings.push_back(said + "; sending anyway (--allow-retired)");
        } else if (const auto days = DaysUntilGatewayEnds(*gateway, today); days && *days <= kGatewayEndWarningDays) {
            warnings.push_back(said + " (in " + std::to_string(*days) + (*days == 1 ? " day)" : " days)"));
        }
    }
    return true;
}
