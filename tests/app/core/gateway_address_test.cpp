// Addresses made from a directory entry and a phone number as people write it.
#include "app/core/gateway_address.h"
#include "app/core/gateway_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks an entry up by its id in the shipped directory. An unknown id records a failure but
// returns an empty entry, so the rest of the test still runs.
GatewayEntry Shipped(const std::string& id)
{
    for (const GatewayEntry& entry : ParseGatewayDirectory(ShippedGatewayText()).entries) {
        if (entry.id == id)
            return entry;
    }
    ADD_FAILURE() << "no entry " << id;
    return {};
}

TEST(GatewayAddress, NumbersAreCleanedAndCheckedForTheirForm)
{
    // An empty address means the number was refused with the given error; an empty error means it
    // was accepted.
    const struct {
        const char* id;
        const char* number;
        const char* address;  // empty: refused with error
        const char* error;
    } cases[] = {
        {"verizon-sms", "5551234567", "5551234567@vtext.com", ""},
        {"verizon-sms", " (555) 123-45.67 ", "5551234567@vtext.com", ""},
        {"verizon-sms", "[555]\t123 4567", "5551234567@vtext.com", ""},
        {"verizon-sms", "555 123 456", "", "Verizon (SMS) needs a number of 10 digits; this one has 9."},
        {"verizon-sms", "15551234567", "", "Verizon (SMS) needs a number of 10 digits; this one has 11."},
        {"verizon-sms", "+1 555 123 4567", "",
         "Verizon (SMS) needs the national number of 10 digits, without the country code."},
        {"verizon-sms", "555-CALL-NOW", "",
         "A phone number holds only digits (spaces, dashes, dots and brackets are left out)."},
        {"verizon-sms", " - ", "", "Enter the phone number."},
        {"smsgate", "+49 170 1234567", "491701234567@smtp.sms-gate.app", ""},
        {"smsgate", "491701234567", "491701234567@smtp.sms-gate.app", ""},
        {"smsgate", "0170 1234567", "",
         "SMSGate needs the number in international form: the country code first, not 0 (for example "
         "4917012345678)."},
        {"smsgate", "+49 170", "", "SMSGate needs the country code and number, 7 to 15 digits; this one has 5."},
        {"smsgate", "+1234567890123456", "",
         "SMSGate needs the country code and number, 7 to 15 digits; this one has 16."},
        {"world-text", "+44 7700 900123", "447700900123@sms.world-text.com", ""},
        {"world-text", "1", "1@sms.world-text.com", ""},
        {"world-text", "1234567890123456", "", "A phone number has at most 15 digits; this one has 16."},
        {"rogers", "4165550123", "", "The directory has no address form for Rogers."},
        {"burst-sms", "61400000000", "", "The directory has no address form for Burst SMS / transmitsms."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.number);
        // Each case rebuilds the entry from the shipped text, so no case depends on another.
        const GatewayAddress made = MakeGatewayAddress(Shipped(c.id), c.number);
        EXPECT_EQ(made.address, c.address);
        EXPECT_EQ(made.error, c.error);
    }
}

TEST(GatewayAddress, AccountFieldsComeFromTheUser)
{
    const GatewayEntry puzzel = Shipped("puzzel");
    // The account fields the entry's address form asks for are listed by name, in order.
    EXPECT_EQ(GatewayAccountFields(puzzel), std::vector<std::string>{"serviceid"});
    // A missing account field is refused by name before the number is used.
    EXPECT_EQ(MakeGatewayAddress(puzzel, "4791234567").error, "Puzzel needs your account's serviceid in the address.");
    // A value holding a blank or an address special character is refused, because it would break
    // the address.
    EXPECT_EQ(MakeGatewayAddress(puzzel, "4791234567", {{"serviceid", "12 34"}}).error,
              "The serviceid cannot stand in an address: it holds a blank or one of @ < > ( ) [ ] \\ , ; : \".");
    // An unusable value leaves the address empty.
    EXPECT_EQ(MakeGatewayAddress(puzzel, "4791234567", {{"serviceid", "a@b"}}).address, "");
    // The number, with its spaces removed, and the account value are joined into the entry's
    // address form.
    EXPECT_EQ(MakeGatewayAddress(puzzel, "47 912 34 567", {{"serviceid", "1234"}}).address,
              "4791234567-1234@smsmail.intele.com");

    const GatewayEntry lox24 = Shipped("lox24");
    EXPECT_EQ(GatewayAccountFields(lox24), (std::vector<std::string>{"user_id", "api_key", "service", "sender",
                                                                     "text_source", "encoding", "max_parts"}));
    // A field that the entry does not use, such as "unused", is ignored.
    const GatewayAddress made = MakeGatewayAddress(
        lox24, "+49 170 1234567",
        {{"user_id", "123"}, {"api_key", "k3y"}, {"service", "direct"}, {"sender", "Quillo"}, {"text_source", "body"},
         {"encoding", "auto"}, {"max_parts", "2"}, {"unused", "x"}});
    EXPECT_EQ(made.error, "");
    // The entry's form sets the order: the two account fields, the number without its + and
    // spaces, then the remaining fields, all joined by dots.
    EXPECT_EQ(made.address, "123.k3y.491701234567.direct.Quillo.body.auto.2@mail2sms.lox24.eu");
    EXPECT_TRUE(GatewayAccountFields(Shipped("rogers")).empty());

    // Whatever address an entry makes leads back to that entry.
    const std::vector<GatewayEntry> entries = ParseGatewayDirectory(ShippedGatewayText()).entries;
    // A made address is matched back to the entry that built it.
    EXPECT_EQ(FindGatewayForAddress(entries, made.address)->id, "lox24");
}

}  // namespace
