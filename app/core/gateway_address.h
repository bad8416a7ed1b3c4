#pragma once
// Making a recipient's address from a gateway entry and a phone number.
#include "app/core/gateway_entry.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct GatewayAddress {
    std::string address;  // when error is empty
    std::string error;    // a sentence for the user
};

// The number without the spaces, tabs, dashes, dots and brackets people write in it.
std::string CleanPhoneNumber(std::string_view number);

// The fields of the entry's address other than {number}, in order: values the user's account
// with the gateway supplies (an account id, a key). Empty for an entry without a template.
std::vector<std::string> GatewayAccountFields(const GatewayEntry& entry);

// The address for number (cleaned first) in the form the entry wants, with the account fields
// taken from fields. A number the entry cannot take (a wrong digit count, letters, a country
// code where the national number is wanted) or a missing field gives an error instead.
GatewayAddress MakeGatewayAddress(const GatewayEntry& entry, std::string_view number,
                                  const std::map<std::string, std::string>& fields = {});
