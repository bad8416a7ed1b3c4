// The Settings dialog's From field: an address alone, or a name and the address as mail programs
// show them; anything else is refused with the reason before it could reach the settings file.
#include "app/core/from_field.h"

#include <gtest/gtest.h>

namespace {

// The shown form drops the quotes around a name with a comma but keeps them around one that holds
// angle brackets. An address typed alone in brackets is shown bare.
TEST(FromField, TakesAnAddressOrANameAndAnAddress)
{
    const struct {
        std::string typed, address, name, shown;
    } cases[] = {
        {"me@gmail.com", "me@gmail.com", "", "me@gmail.com"},
        {"  me@gmail.com\t", "me@gmail.com", "", "me@gmail.com"},
        {"Jo Smith <me@gmail.com>", "me@gmail.com", "Jo Smith", "Jo Smith <me@gmail.com>"},
        {"\"Smith, Jo\" <me@gmail.com> ", "me@gmail.com", "Smith, Jo", "Smith, Jo <me@gmail.com>"},
        {"\"<Jo>\" <me@gmail.com>", "me@gmail.com", "<Jo>", "\"<Jo>\" <me@gmail.com>"},
        {"J\xc3\xb6rg <j@x.de>", "j@x.de", "J\xc3\xb6rg", "J\xc3\xb6rg <j@x.de>"},
        {"<me@gmail.com>", "me@gmail.com", "", "me@gmail.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FromField from;
        std::string problem;
        // The problem text is streamed so that a refusal shows why it happened.
        ASSERT_TRUE(ParseFromField(c.typed, from, problem)) << problem;
        EXPECT_EQ(from.address, c.address);
        EXPECT_EQ(from.name, c.name);
        EXPECT_EQ(ShowFromField(from), c.shown);
        FromField again;
        // Parsing the shown form again must give the same address and name.
        ASSERT_TRUE(ParseFromField(ShowFromField(from), again, problem));
        EXPECT_EQ(again.address, from.address);
        EXPECT_EQ(again.name, from.name);
    }
}

TEST(FromField, RefusesAnythingElseWithTheReason)
{
    const struct {
        std::string typed, problem;
    } cases[] = {
        {"Jo Smith me@gmail.com", "\"Jo Smith me@gmail.com\" is not an address: it holds a space. A name goes before the "
                                  "address, which is put in angle brackets: Jo Smith <me@example.org>."},
        {"not an address", "\"not an address\" is not an address: it holds a space."},
        {"Jo <me@ gmail.com>", "\"Jo <me@ gmail.com>\" is not an address: it holds a space."},
        {"me", "\"me\" is not an address: it needs an @ between the name and the domain"},
        {"@gmail.com", "\"@gmail.com\" is not an address: it needs an @"},
        {"me@", "\"me@\" is not an address: it needs an @"},
        {"Jo <me>", "\"me\" is not an address: it needs an @"},
        {"m\xc3\xa9@x.org", "\"m??@x.org\" holds 8-bit characters, which servers would need SMTPUTF8 for."},
        {"me@x.org>", "\"me@x.org>\" is not an address."},
        {"me@x\x01.org", "\"me@x?.org\" is not an address."},
        {"J\xf6rg <j@x.de>", "The name before the address is not UTF-8 text."},
        {std::string("Jo\0Smith <j@x.de>", 17), "The name before the address holds a control character."},
        {"Jo\nSmith <j@x.de>", "The name before the address holds a control character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts from known values so the test can check that a refusal leaves the field
        // unchanged.
        FromField from{"kept@x", "kept"};
        std::string problem;
        EXPECT_FALSE(ParseFromField(c.typed, from, problem));
        // Only the start of the message is compared, so the text that follows, such as the example
        // given after a space, may change freely.
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(from.address, "kept@x");
    }
}

}  // namespace
