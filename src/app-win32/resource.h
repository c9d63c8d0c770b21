// The numbers of pelvar.exe's resources, shared by the resource scripts and
// the code.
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
