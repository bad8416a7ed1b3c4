// The UI layer without a display: dialog templates and units, menu command numbers, message
// maps and their dispatch, the combo box model, characters counted.
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Resources, MalformedTemplatesAreRefused)
{
    DialogTemplate t;
    for (const char* text : {"", "static -1 \"x\" 1 2 3 4\n", "dialog 5 \"x\" 10\n",
                             "dialog 5 \"x\" 10 10\nwidget 1 \"\" 1 1 1 1\n", "dialog 5 \"x\" 10 10\nedit 1 \"\" 1 1 1\n",
                             "dialog 5 \"x\" 10 10\nedit one \"\" 1 1 1 1\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseDialogTemplate(text, t));
    }
    EXPECT_TRUE(ParseDialogTemplate("# c\ndialog 5 \"a \\\"b\\\"\" 10 10 # size\nedit 1 \"\" 1 1 1 1 border\n", t));
    EXPECT_EQ(t.caption, "a \"b\"");
    EXPECT_FALSE(LoadDialogTemplate(9999, t));
}

TEST(Resources, DialogUnitsFromTheDialogFontsBaseUnits)
{
    // With base units of 6 x 13 pixels, 260 x 175 units (the main dialog as first drawn) are 390 x 284 pixels.
    EXPECT_EQ(DialogUnitsToPixelsX(260, 6), 390);
    EXPECT_EQ(DialogUnitsToPixelsY(175, 13), 284);
    EXPECT_EQ(DialogUnitsToPixelsX(17, 6), 26);  // 25.5 rounds up
    EXPECT_EQ(DialogUnitsToPixelsY(12, 13), 20);  // 19.5 rounds up
}

TEST(Resources, MenuCommandsAboveTheToolkitsRangeRoundTrip)
{
    for (UINT command : {16u, 32771u, 57670u, 0xF060u}) {
        int id = MenuCommandToToolkitId(command);
        EXPECT_LT(id, 0x7FFF);
        EXPECT_EQ(ToolkitIdToMenuCommand(id), command);
        EXPECT_EQ(MenuCommandToToolkitId(command), id);
    }
    EXPECT_EQ(ToolkitIdToMenuCommand(5), 0u);
}

// A small window class chain to pin the dispatch rules.
struct Base : CWnd {
    std::vector<std::string> calls;
    void OnA() { calls.push_back("base A"); }
    void OnB() { calls.push_back("base B"); }
    static const MessageMap* ClassMessageMap()
    {
        static const MessageMapEntry entries[] = {OnCommand<&Base::OnA>(100), OnCommand<&Base::OnB>(101)};
        static const MessageMap map{nullptr, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }
};

struct Derived : Base {
    WPARAM sysCommand = 0;
    void OnA() { calls.push_back("derived A"); }
    void OnSys(WPARAM id, LPARAM) { sysCommand = id; }
    LRESULT OnQuery(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
    static const MessageMap* ClassMessageMap()
    {
        static const MessageMapEntry entries[] = {OnCommand<&Derived::OnA>(100), OnMessage<&Derived::OnSys>(WM_SYSCOMMAND),
                                                  OnMessage<&Derived::OnQuery>(WM_QUERYDRAGICON)};
        static const MessageMap map{&Base::ClassMessageMap, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }
};

TEST(MessageMaps, TheMostDerivedHandlerRunsOnce)
{
    Derived w;
    w.SendMessage(WM_COMMAND, 100);
    w.SendMessage(WM_COMMAND, 101);
    w.SendMessage(WM_COMMAND, 102);  // no handler: nothing happens
    EXPECT_EQ(w.calls, (std::vector<std::string>{"derived A", "base B"}));
    w.SendMessage(WM_SYSCOMMAND, 0xF060);
    EXPECT_EQ(w.sysCommand, 0xF060u);
    EXPECT_EQ(w.SendMessage(WM_QUERYDRAGICON, 40, 2), 42);
}

// A control's notifications reach only the handlers made for them, never its command handler.
struct Notified : CWnd {
    std::vector<std::string> calls;
    void OnClick() { calls.push_back("click"); }
    void OnChosen() { calls.push_back("chosen"); }
    void OnEdited() { calls.push_back("edited"); }
    static const MessageMap* ClassMessageMap()
    {
        static const MessageMapEntry entries[] = {OnCommand<&Notified::OnClick>(1020),
                                                  OnNotify<&Notified::OnChosen>(CBN_SELCHANGE, 1020),
                                                  OnNotify<&Notified::OnEdited>(EN_CHANGE, 1021)};
        static const MessageMap map{nullptr, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }
};

TEST(MessageMaps, NotificationsAreTheirOwnEntries)
{
    Notified w;
    w.SendMessage(WM_COMMAND, 1020);
    w.SendMessage(WM_COMMAND, MakeNotification(CBN_SELCHANGE, 1020));
    w.SendMessage(WM_COMMAND, MakeNotification(EN_CHANGE, 1020));  // no handler for it
    w.SendMessage(WM_COMMAND, MakeNotification(EN_CHANGE, 1021));
    w.SendMessage(WM_COMMAND, 1021);  // nor for a command of that number
    EXPECT_EQ(w.calls, (std::vector<std::string>{"click", "chosen", "edited"}));
}

TEST(MessageMaps, ANumberHandledTwiceIsFound)
{
    static const MessageMapEntry twice[] = {OnCommand<&Base::OnA>(7), OnCommand<&Base::OnB>(7)};
    EXPECT_TRUE(HasDuplicateEntries(MessageMap{nullptr, twice}));
}

// A dialog without a window: commands in the application's range go on to the application.
struct CountingApp : CWinApp {
    int helps = 0;
    void OnHelp() { ++helps; }
    static const MessageMap* ClassMessageMap()
    {
        static const MessageMapEntry entries[] = {OnCommand<&CountingApp::OnHelp>(ID_HELP)};
        static const MessageMap map{nullptr, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }
};

TEST(MessageMaps, UnhandledApplicationCommandsReachTheApplication)
{
    CountingApp app;  // the latest application object is the current one
    CDialog dialog(130);  // the Settings template; no window is made from it
    dialog.SendMessage(WM_COMMAND, ID_HELP);
    dialog.SendMessage(WM_COMMAND, 1234);  // outside the range: stays with the dialog
    EXPECT_EQ(app.helps, 1);
}

TEST(ComboBox, KeepsItsEntriesSortedWithoutAControl)
{
    CComboBox box;
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
    for (const char* e : {"b@x", "", "A@x", "a@x", "c@x", "b@x"})
        box.AddString(e);
    std::vector<std::string> entries;
    for (int i = 0; i < box.GetCount(); ++i)
        entries.push_back(box.GetLBText(i));
    EXPECT_EQ(entries, (std::vector<std::string>{"", "A@x", "a@x", "b@x", "b@x", "c@x"}));

    box.SetCurSel(3);
    EXPECT_EQ(box.AddString("0"), 1);  // an entry sorted before the selection moves it along
    EXPECT_EQ(box.GetCurSel(), 4);
    EXPECT_EQ(box.GetLBText(box.GetCurSel()), "b@x");
    EXPECT_EQ(box.GetLBTextLen(4), 3);
    EXPECT_EQ(box.GetLBTextLen(99), CB_ERR);
    EXPECT_EQ(box.GetLBText(-1), "");
    EXPECT_EQ(box.SetCurSel(99), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);

    box.SetCurSel(0);
    box.ResetContent();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
}

}  // namespace
