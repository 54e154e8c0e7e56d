// Resource ids: dialogs, menus, commands, controls, bitmaps, icons, strings.
// Shared by the .rc scripts and the code.
#pragma once

// Dialog templates
#define IDD_MAIN 202
#define IDD_ABOUT 205
#define IDD_STATUS_INFO 211
#define IDD_TIME_SERVER 213

// Menus
#define IDR_MAIN_MENU 243
#define IDR_TREE_POPUP 260

// Bitmaps and icons
#define IDB_OPTION_IMAGES 129
#define IDI_PROGRAM 245
#define IDI_MARK_TICK 246
#define IDI_MARK_CHECKED 247
#define IDI_MARK_UNCHECKED 248
#define IDI_MARK_NOENTRY 249
#define IDI_MARK_EXCLAIM 255

// Main dialog controls
#define IDC_APPLY 1000
#define IDC_OPTION_TREE 1048

// Status legend controls
#define IDC_STATUS_HEADLINE 1049
#define IDC_STATUS_TICK_TEXT 1050
#define IDC_STATUS_EXCLAIM_TEXT 1051

// About dialog control
#define IDC_ABOUT_TEXT 1044

// Time server dialog controls
#define IDC_ADD_SERVER 1033
#define IDC_SERVER_LIST 1054
#define IDC_SERVER_ADDRESS 1055
#define IDC_APPLY_SERVER 1056

// Commands
#define ID_APP_ABOUT 40003
#define ID_CHECK_STATUS 40005
#define ID_RESET_ALL 40006
#define ID_UNLOCK_EXPERT 40007
#define ID_RECOMMENDED 40008
#define ID_HELP_INDEX 40011
#define ID_HELP_CONTENTS 40012
#define ID_TIME_SERVER 40013
#define ID_HOMEPAGE 40014
#define ID_MAIL_AUTHOR 40015
#define ID_RESET_ITEM 40018
#define ID_HELP 0xE146

// Strings: 1..37 tree texts, 38..47 messages, 48..50 the about text, 51..54
// the message about a time server choice not written, 500 + id tweak
// descriptions, 600 + index category descriptions.
#define IDS_NOT_XP_WARNING 38
#define IDS_RESET_DONE 39
#define IDS_RESET_CONFIRM 40
#define IDS_CANNOT_RESET 41
#define IDS_HELP_MISSING 42
#define IDS_STATUS_HEADLINE 43
#define IDS_STATUS_TICK 44
#define IDS_STATUS_EXCLAIM 45
#define IDS_TIME_SERVER_QUESTION 46
#define IDS_SERVER_TOO_LONG 47
#define IDS_ABOUT_TEXT 48
#define IDS_ABOUT_HOMEPAGE 49
#define IDS_ABOUT_TEXT_END 50
#define IDS_TIME_SERVER_NOT_WRITTEN 51
#define IDS_VALUE_NOT_WRITTEN 52
#define IDS_DEFAULT_VALUE_NAME 53
#define IDS_SERVICE_START_NOT_WRITTEN 54
#define IDS_DESCRIPTION_BASE 500
#define IDS_CATEGORY_DESCRIPTION_BASE 600
