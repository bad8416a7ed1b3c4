#pragma once
// Recipients behind e-mail-to-SMS gateways that no longer deliver: the window asks before such a
// send; quillo-send, which has no one to ask, refuses it unless told to send anyway, so that a
// script paging a phone through a dead gateway does not "succeed" for ever.
#include "app/core/gateway_entry.h"
#include "app/core/recipient_line.h"

#include <string>
#include <vector>

// A gateway whose end is this close gets a warning on each send.
inline constexpr int kGatewayEndWarningDays = 90;

// Looks up the gateway of each recipient in entries. False with a one-line problem naming the
// first recipient whose gateway no longer delivers on today, unless allowRetired; with it, such a
// recipient gets a line in warnings instead. A gateway that still delivers but stops within
// kGatewayEndWarningDays gets a line in warnings too.
bool CheckRecipientGateways(const std::vector<RecipientLine>& recipients, const std::vector<GatewayEntry>& entries,
                            const GatewayDate& today, bool allowRetired, std::vector<std::string>& warnings,
                            std::string& problem);
