// quillo-send's command line: options in every spelling and anywhere among the recipients, and
// usage errors named as the user wrote them.
#include "send/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, TakesOptionsInEverySpellingAnywhere)
{
    SendArguments a;
    std::string problem;
    ASSERT_TRUE(ParseSendArguments({"jo", "-sHi there", "-tv", "--config=/etc/q.cfg", "sam@x.org", "--max-length", "0",
                                    "--timeout=5", "--dry-run", "--allow-retired", "--", "-dash@x.org", "--help"},
                                   a, problem))
        << problem;
    EXPECT_EQ(a.recipients, (std::vector<std::string>{"jo", "sam@x.org", "-dash@x.org", "--help"}));
    EXPECT_EQ(a.subject, "Hi there");
    EXPECT_FALSE(a.message);
    EXPECT_EQ(a.configFile, "/etc/q.cfg");
    // Here readHeader is set by the -t in the "-tv" bundle.
    EXPECT_TRUE(a.readHeader);
    EXPECT_TRUE(a.verbose);
    EXPECT_TRUE(a.dryRun);
    EXPECT_TRUE(a.allowRetired);
    EXPECT_FALSE(a.help);
    EXPECT_EQ(a.maxLength, 0u);
    EXPECT_EQ(a.timeoutSeconds, 5);

    // The same SendArguments is parsed again: fields not given this time return to their defaults,
    // as maxLength, timeoutSeconds and allowRetired show; "-s" after --subject is taken as its
    // value, and a lone "-" is a recipient.
    ASSERT_TRUE(ParseSendArguments({"-m", "", "--subject", "-s", "-", "-C", "q.cfg"}, a, problem)) << problem;
    // An empty -m value still sets the message, unlike the first parse where no message was given
    // at all.
    EXPECT_EQ(a.message, "");
    EXPECT_EQ(a.subject, "-s");  // a value may look like an option
    EXPECT_EQ(a.recipients, (std::vector<std::string>{"-"}));
    EXPECT_EQ(a.configFile, "q.cfg");
    EXPECT_EQ(a.maxLength, kDefaultMaxLength);
    EXPECT_EQ(a.timeoutSeconds, kDefaultTimeoutSeconds);
    EXPECT_FALSE(a.allowRetired);
}

TEST(CommandLine, UsageErrorsNameTheOptionAsWritten)
{
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"-vx"}, "unknown option -x"},
        {{"--colour=auto"}, "unknown option --colour"},
        {{"--password", "secret"}, "unknown option --password"},
        {{"a@x.org", "-s"}, "-s needs a value"},
        {{"--message"}, "--message needs a value"},
        {{"--dry-run=yes"}, "--dry-run takes no value"},
        {{"--max-length", "-1"}, "--max-length takes a number of characters (0: no limit), not \"-1\""},
        {{"--max-length=80x"}, "not \"80x\""},
        {{"--timeout", "0"}, "--timeout takes seconds from 1 to 3600, not \"0\""},
        {{"--timeout", "3601"}, "not \"3601\""},
        {{"-C", ""}, "--config needs a file name"},
        {{"-t", "-m", "x"}, "-m and -t both give the message: use one"},
    };
    for (const auto& c : cases) {
        SendArguments a;
        std::string problem;
        EXPECT_FALSE(ParseSendArguments(c.arguments, a, problem)) << c.problem;
        // Each case starts from a fresh SendArguments, and the problem only has to contain the
        // expected text, so a case can check just the quoted value, as "not \"80x\"" does; for a
        // bundle like "-vx" only the bad letter is named.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << "expected \"" << c.problem << "\", got \"" << problem << "\"";
    }
}

}  // namespace
