#pragma once
// Numbers of the program's resources (res/) and commands.

// Dialog templates, menus, icons.
inline constexpr int IDD_SENDER_DIALOG = 102;
inline constexpr int IDD_SETTINGS = 130;
inline constexpr int IDD_PASSWORD = 131;
inline constexpr int IDD_ADD_RECIPIENT = 133;
inline constexpr int IDR_MAINMENU = 129;
inline constexpr int IDR_MAINFRAME = 128;  // the program's icon

// Strings.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;

// Controls.
inline constexpr int IDC_SUBJECT = 1001;
inline constexpr int IDC_MESSAGE = 1002;
inline constexpr int IDC_SEND = 1003;
inline constexpr int IDC_SMTP_SERVER = 1004;
inline constexpr int IDC_FROM_ADDRESS = 1005;
inline constexpr int IDC_RECIPIENTS = 1006;
inline constexpr int IDC_RELOAD = 1010;
inline constexpr int IDC_SEND_STATUS = 1011;  // the line under the message that tells how a send goes
inline constexpr int IDC_SEND_BUSY = 1012;
inline constexpr int IDC_ADD_RECIPIENT = 1013;
inline constexpr int IDC_MESSAGE_COUNT = 1014;  // "23 / 80"
inline constexpr int IDC_SMS_COUNT = 1015;      // the SMS the message makes
// The Settings dialog's account.
inline constexpr int IDC_PROVIDER = 1020;
inline constexpr int IDC_PORT = 1021;
inline constexpr int IDC_SECURITY = 1022;
inline constexpr int IDC_USER_NAME = 1023;
inline constexpr int IDC_PASSWORD = 1024;
inline constexpr int IDC_TEST = 1025;
inline constexpr int IDC_PORT_WARNING = 1026;
inline constexpr int IDC_TEST_STATUS = 1027;  // the line that tells how a Test goes
inline constexpr int IDC_TEST_BUSY = 1028;
// The password dialog.
inline constexpr int IDC_PASSWORD_ACCOUNT = 1030;
inline constexpr int IDC_PASSWORD_ASKED = 1031;
// The Add recipient dialog.
inline constexpr int IDC_RECIPIENT_NAME = 1040;
inline constexpr int IDC_PHONE_NUMBER = 1041;
inline constexpr int IDC_GATEWAY = 1042;
inline constexpr int IDC_GATEWAY_STATUS = 1043;
inline constexpr int IDC_NEW_ADDRESS = 1044;

// Menu commands.
inline constexpr unsigned ID_PROGRAM_EXIT = 32771;
inline constexpr unsigned ID_CONFIGURE_SETTINGS = 32772;
inline constexpr unsigned ID_EDIT_RECIPIENTS = 32773;
inline constexpr unsigned ID_HELP_CONTENTS = 32774;
inline constexpr unsigned ID_HELP_ABOUT = 32775;

// The system menu's About item.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// The longest message an SMS carries here, in characters.
inline constexpr int kMaxMessageChars = 80;
