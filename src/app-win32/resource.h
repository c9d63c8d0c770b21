// The numbers of the window code's resources (app.rc), shared by the
// resource script and the code.
#pragma once

// Pictures (src/console/pictures); 1 is the program's icon, which Windows
// shows for pelvar.exe.
#define IDI_PROGRAM 1
#define IDI_LAMP_GRAY 101
#define IDI_LAMP_GREEN 102
#define IDI_LAMP_RED 103
#define IDI_DECORATION 104
#define IDI_BUTTON_SETTINGS 105
#define IDI_BUTTON_RUN 106
#define IDI_BUTTON_STOP 107
#define IDI_BUTTON_STOP_GREYED 108
#define IDI_BUTTON_EXIT 109

// The main window's buttons and the tray menu (IDR_TRAY_MENU) with its
// items; a button and its menu item do the same.
#define IDC_BTN_SET 101
#define IDC_BTN_RUN 102
#define IDC_BTN_STOP 103
#define IDC_BTN_EXIT 104
#define IDR_TRAY_MENU 200
#define IDM_POP_STAR 201
#define IDM_POP_STOP 202
#define IDM_POP_SET 203
#define IDM_POP_SHOW 204
#define IDM_POP_EXIT 205

// The main window's texts.
#define IDS_MAIN_CAPTION 1001
#define IDS_LABEL4 1002
#define IDS_LIGHT_HINT 1003
#define IDS_SET_HINT 1004
#define IDS_LABEL1 1005
#define IDS_LABEL6 1006
#define IDS_SEND_COUNT 1007
#define IDS_REMAIN_TIME 1008
#define IDS_BTN_SET 1009
#define IDS_BTN_RUN 1010
#define IDS_BTN_STOP 1011
#define IDS_BTN_EXIT 1012
#define IDS_GROUP_LOG 1013
#define IDS_GROUP_STATE 1014

// The settings dialog (IDD_SETTINGS) and the password box (IDD_PASSWORD_BOX)
// and their controls besides IDOK and IDCANCEL.
#define IDD_SETTINGS 300
#define IDD_PASSWORD_BOX 301
#define IDC_SET_GROUP1 100
#define IDC_SET_GROUP2 101
#define IDC_SET_GROUP1_CAPTION 102
#define IDC_SET_GROUP2_CAPTION 103
#define IDC_SET_DWBH 104
#define IDC_SET_REMOTE_IP 105
#define IDC_SET_REMOTE_PORT 106
#define IDC_SET_TIME 107
#define IDC_SET_AUTOSTART 108
#define IDC_SET_AUTOSEND 109
#define IDC_SET_DB_TYPE 110
#define IDC_SET_DB_PORT 111
#define IDC_SET_DB_HOST 112
#define IDC_SET_DB_NAME 113
#define IDC_SET_DB_USER 114
#define IDC_SET_DB_PASSWD 115
#define IDC_SET_LABEL1 200
#define IDC_SET_LABEL2 201
#define IDC_SET_LABEL3 202
#define IDC_SET_LABEL4 203
#define IDC_SET_LABEL5 204
#define IDC_SET_LABEL6 205
#define IDC_SET_LABEL7 206
#define IDC_SET_LABEL8 207
#define IDC_SET_LABEL9 208
#define IDC_SET_LABEL10 209
#define IDC_SET_LABEL11 210
#define IDC_BOX_PROMPT 100
#define IDC_BOX_FIELD 101

// The refused-rows window: the tray menu's item, its controls and its texts.
#define IDM_POP_REFUSED 260
#define IDC_REFUSED_LIST 1251
#define IDC_REFUSED_COUNT 1252
#define IDC_REFUSED_REQUEUE 1253
#define IDC_REFUSED_REFRESH 1254
#define IDS_REFUSED_CAPTION 1200
#define IDS_REFUSED_COL_TABLE 1201
#define IDS_REFUSED_COL_KEYS 1202
#define IDS_REFUSED_COL_REASON 1203
#define IDS_REFUSED_COL_DAY 1204
#define IDS_REFUSED_REQUEUE 1206
#define IDS_REFUSED_REFRESH 1207
