/*
 * Runs the Add Recipient dialog. The gateway list is filled from the directory loaded at start.
 * Each change of number or gateway rebuilds the status line and address preview from the controls,
 * leaving the members alone. On OK, data exchange fills the members, MakeLine checks them, and
 * only a line actually appended to the recipient file is kept in m_line. AddRecipient then reloads
 * the caller's combo box and selects that line.
 */
#include "app/add_recipient_dlg.h"

#include "app/core/gateway_address.h"
#include "app/core/recipient_append.h"
#include "app/core/recipient_line.h"
#include "app/recipient_file.h"
#include "app/resource_ids.h"
#include "platform/text/ascii_text.h"
#include "platform/ui/choice_exchange.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/warning_text.h"

#include <cerrno>

namespace {
constexpr const char* kCaption = "Add Recipient";
constexpr int kMaxNameChars = 100;
// The directory's problems shown at most, one a line.
constexpr std::size_t kProblemsShown = 10;

// How a gateway shows in the list: its name first (typing jumps by it), its country, and whether
// it has stopped delivering.
std::string ChoiceText(const GatewayEntry& entry, const GatewayDate& today)
{
    // The country is left out when the entry gives "-"; retired is judged against the date the
    // dialog opened with, not the current moment.
    std::string text = entry.name;
    if (entry.country != "-")
        text += " \xC2\xB7 " + entry.country;
    if (!GatewayDelivers(entry, today))
        text += " \xC2\xB7 retired";
    return text;
}
}  // namespace

CAddRecipientDlg::CAddRecipientDlg(CWnd* parent) : CDialog(IDD_ADD_RECIPIENT, parent) {}

const MessageMap* CAddRecipientDlg::ClassMessageMap()
{
    static const MessageMapEntry entries[] = {
        OnNotify<&CAddRecipientDlg::OnNumberOrGatewayChanged>(EN_CHANGE, IDC_PHONE_NUMBER),
        OnNotify<&CAddRecipientDlg::OnNumberOrGatewayChanged>(CBN_SELCHANGE, IDC_GATEWAY),
    };
    static const MessageMap map{&CDialog::ClassMessageMap, entries};
    return &map;
}

void CAddRecipientDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RECIPIENT_NAME, m_name);
    DDV_MaxChars(pDX, m_name, kMaxNameChars);
    DDX_Text(pDX, IDC_PHONE_NUMBER, m_number);
    // The combo box holds the directory's entries in order, so this index also indexes
    // m_directory.entries; -1 means nothing is chosen.
    DDX_CBIndex(pDX, IDC_GATEWAY, m_gateway);
    DDX_Control(pDX, IDC_GATEWAY_STATUS, m_status);
    DDX_Control(pDX, IDC_NEW_ADDRESS, m_address);
}

bool CAddRecipientDlg::OnInitDialog()
{
    // The directory and date are taken once per dialog, and the choices, status text and address
    // all use these same values.
    m_directory = LoadGatewayDirectory();
    m_today = Today();
    std::vector<std::string> choices;
    for (const GatewayEntry& entry : m_directory.entries)
        choices.push_back(ChoiceText(entry, m_today));
    SetChoiceEntries(GetDlgItem(IDC_GATEWAY), choices);
    CDialog::OnInitDialog();
    // Called once by hand, so the status line and address match the initial values before any
    // change notice arrives.
    OnNumberOrGatewayChanged();

    // Lines of the user's gateways.txt that give no entry are said once, so they can be mended.
    const std::vector<std::string>& problems = m_directory.problems;
    if (!problems.empty()) {
        std::string text = "Some gateways could not be read:";
        // Example: 13 unreadable lines show the first 10, one a line, then "(and 3 more)".
        for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
            text += "\n" + problems[i];
        if (problems.size() > kProblemsShown)
            text += "\n(and " + std::to_string(problems.size() - kProblemsShown) + " more)";
        MessageBox(text.c_str(), kCaption, MB_ICONEXCLAMATION);
    }
    return true;  // the focus goes to the name
}

const GatewayEntry* CAddRecipientDlg::Gateway(int index) const
{
    // Both ends are checked: -1 from an empty selection and any index past the directory give
    // null.
    return index >= 0 && static_cast<std::size_t>(index) < m_directory.entries.size()
               ? &m_directory.entries[static_cast<std::size_t>(index)]
               : nullptr;
}

void CAddRecipientDlg::OnNumberOrGatewayChanged()
{
    std::string number;
    int index = -1;
    // A reading exchange into locals, so m_number and m_gateway stay as they were until OK's
    // UpdateData.
    CDataExchange read(this, true);
    DDX_Text(&read, IDC_PHONE_NUMBER, number);
    DDX_CBIndex(&read, IDC_GATEWAY, index);
    const GatewayEntry* gateway = Gateway(index);
    // Set as the dialog sets a text, so an "&" in it shows as it is.
    SetDlgItemText(IDC_GATEWAY_STATUS, gateway ? DescribeGatewayStatus(*gateway, m_today).c_str() : "");
    ShowAsWarning(m_status, gateway && !GatewayDelivers(*gateway, m_today));

    // The address as it will be, or what keeps it from being made.
    std::string shown;
    bool problem = false;
    // A number that cleans to nothing leaves the address empty and unstyled instead of showing the
    // gateway's error.
    if (gateway && !CleanPhoneNumber(number).empty()) {
        const GatewayAddress made = MakeGatewayAddress(*gateway, number);
        problem = !made.error.empty();
        shown = problem ? made.error : made.address;
    }
    SetDlgItemText(IDC_NEW_ADDRESS, shown.c_str());
    ShowAsWarning(m_address, problem);
}

bool CAddRecipientDlg::MakeLine(std::string& line)
{
    // Checks run gateway, then number, then name; the first failure shows its box, moves the focus
    // to its control and stops.
    const GatewayEntry* gateway = Gateway(m_gateway);
    if (!gateway) {
        MessageBox("Choose the gateway of the recipient's phone.", kCaption, MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_GATEWAY));
        return false;
    }
    const GatewayAddress made = MakeGatewayAddress(*gateway, m_number);
    if (!made.error.empty()) {
        MessageBox(made.error.c_str(), kCaption, MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_PHONE_NUMBER));
        return false;
    }
    const RecipientLine recipient{std::string(TrimBlanks(m_name)), made.address};
    const char* refusal = nullptr;
    // A FormatRecipientLine failure is taken as a line break in the name; a line
    // IsOneRecipientEntry rejects is too long, and the advice depends on whether there is a name
    // to shorten.
    if (!FormatRecipientLine(recipient, line))
        refusal = "The name cannot hold a line break.";
    else if (!IsOneRecipientEntry(line))
        refusal = recipient.name.empty()
                      ? "This address is too long for the list without a name; give the recipient a name."
                      : "The name is too long for the list; shorten it.";
    if (refusal) {
        MessageBox(refusal, kCaption, MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_RECIPIENT_NAME));
        return false;
    }
    return true;
}

void CAddRecipientDlg::OnOK()
{
    std::string line;
    if (!UpdateData(true) || !MakeLine(line))
        return;
    if (!AppendRecipientLine(kRecipientFileName, line)) {
        // errno is read straight after the failed append, before another call can change it.
        const std::string text = "The recipient could not be added. " + DescribeAppendFailure(kRecipientFileName, errno);
        MessageBox(text.c_str(), kCaption, MB_ICONEXCLAMATION);
        return;
    }
    m_line = line;
    EndDialog(IDOK);
}

void AddRecipient(CWnd& owner, CComboBox& recipients)
{
    CAddRecipientDlg dialog(&owner);
    if (dialog.DoModal() != IDOK)
        return;
    ReloadRecipients(recipients, &owner);
    // Searched from the end, where an appended line lands; the first exact match is selected.
    for (int i = recipients.GetCount() - 1; i >= 0; --i) {
        if (recipients.GetLBText(i) == dialog.m_line) {
            recipients.SetCurSel(i);
            return;
        }
    }
    // Reached when no entry equals the new line; the text puts this down to the list showing only
    // its first kMaxRecipients entries.
    owner.MessageBox(("The recipient was added to " + std::string(kRecipientFileName) + ", but the list shows only its first " +
                      std::to_string(kMaxRecipients) + " entries.")
                         .c_str(),
                     kCaption, MB_ICONINFORMATION);
}
