// The question before a Send to a gateway that no longer delivers, with the user's gateways.txt
// in the working folder marking gateways retired (or not) as a user would.
#include "app/gateway_question.h"

#include "platform/ui/combo_box.h"
#include "shell_fixture.h"

namespace quillo::test {
namespace {

class GatewayQuestionTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WriteFile("gateways.txt",
                  "gateway gone \"Gone Mobile\" US \"{number}@gone.example\" national:10 unknown retired:2025-06-17 \"\"\n"
                  "gateway later \"Later Mobile\" US \"{number}@later.example\" national:10 unknown retired:2999-01 \"\"\n"
                  "gateway att-sms \"AT&T (SMS)\" US \"{number}@txt.att.net\" national:10 unknown active \"Back.\"\n");
        SetMessageBoxHook([this](const MessageBoxRecord& box) {
            m_boxes.push_back(box);
            return m_answer;
        });
    }

    // Whether the Send may go on with line selected (nothing selected for an empty line).
    bool MayGoOn(const std::string& line)
    {
        CComboBox list;
        if (!line.empty())
            list.SetCurSel(list.AddString(line.c_str()));
        return MaySendToGateway(m_owner, list);
    }

    int m_answer = IDNO;
};

TEST_F(GatewayQuestionTest, AsksBeforeARetiredGatewayAndNoStopsTheSend)
{
    for (const char* line : {"5551234567@gone.example", "Jo <5551234567@GONE.example>"}) {
        SCOPED_TRACE(line);
        m_boxes.clear();
        m_answer = IDNO;
        EXPECT_FALSE(MayGoOn(line));
        m_answer = IDYES;
        EXPECT_TRUE(MayGoOn(line));
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[0].text, "This gateway stopped delivering on 17 June 2025. Send anyway?");
        EXPECT_EQ(m_boxes[0].caption, "Gone Mobile");
        EXPECT_EQ(m_boxes[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(m_boxes[0].owner, &m_owner);
    }
}

TEST_F(GatewayQuestionTest, AsksNothingWhereTheGatewayDeliversOrIsUnknown)
{
    // The shipped directory marks the shipped entry retired; the user's file overrides it.
    for (const char* line : {"", "5551234567@later.example", "Al <5551234567@txt.att.net>", "a@sms.example",
                             "no-at-sign"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(MayGoOn(line));
    }
    EXPECT_TRUE(m_boxes.empty());

    // Without the user's file, the shipped directory's own retired AT&T gateway is asked about.
    std::filesystem::remove("gateways.txt");
    EXPECT_FALSE(MayGoOn("5551234567@txt.att.net"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "This gateway stopped delivering on 17 June 2025. Send anyway?");
    EXPECT_EQ(m_boxes[0].caption, "AT&T (SMS)");
}

}  // namespace
}  // namespace quillo::test
