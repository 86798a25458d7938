// Resource identifiers shared by the resource script and the code.
#pragma once

// Dialog templates.
#define IDD_GAME_WINDOW 102

#define IDR_MAINFRAME 128
#define IDB_TITLE_SKIN 134
#define IDR_PROGRESS_MOVIE 143
// The release number (RCDATA, 4 bytes, little-endian): the publisher's
// signed manifest names it, and only a higher one is an update.
#define IDR_RELEASE_NUMBER 151

// Controls of the game dialog.
#define IDC_SHOCKWAVEFLASH 1000

// Commands of the game window's Settings and tray menus (both built at run
// time).
#define ID_GAME_REFRESH 32772
#define ID_GAME_HIDE_UNHIDE 32774
#define ID_GAME_CLEAR_CACHE 32775
#define ID_GAME_FLASH_SETTINGS 32777
#define ID_GAME_EXIT 32778

// The login window's background picture (resource type "PNG").
#define IDR_LOGIN_BACKGROUND 129

// The button strip's pictures, normal and hover.
#define IDB_RECHARGE_HOVER 130
#define IDB_RECHARGE 131
#define IDB_SERVICE_HOVER 132
#define IDB_SERVICE 133
#define IDB_CLOSE_HOVER 135
#define IDB_CLOSE 136
#define IDB_FORUM_HOVER 137
#define IDB_FORUM 138
#define IDB_MINIMIZE_HOVER 139
#define IDB_MINIMIZE 140
#define IDB_OFFICIAL_HOVER 141
#define IDB_OFFICIAL 142

// Dialog templates.
#define IDD_LOGIN_BACKGROUND 147
#define IDD_LOGIN 148

// Controls of the login dialog.
#define IDC_LOGIN_OFFICIAL 1005
#define IDC_LOGIN_RECHARGE 1006
#define IDC_LOGIN_FORUM 1007
#define IDC_LOGIN_SERVICE 1008
#define IDC_LOGIN_MINIMIZE 1009
#define IDC_LOGIN_CLOSE 1010
#define IDC_LOGIN_BROWSER 1011
#define IDC_LOGIN_FLASH 1031

// The update dialog (dialog 149) and its controls.
#define IDD_UPDATE 149
#define IDC_UPDATE_BROWSER 1012
#define IDC_UPDATE_FLASH 1013
#define IDC_UPDATE_OFFICIAL 1014
#define IDC_UPDATE_RECHARGE 1015
#define IDC_UPDATE_FORUM 1016
#define IDC_UPDATE_SERVICE 1017
#define IDC_UPDATE_MINIMIZE 1018
#define IDC_UPDATE_CLOSE 1019
#define IDC_FILE_SIZE_LABEL 1020
#define IDC_FILE_SIZE 1021
#define IDC_LOAD_SPEED_LABEL 1022
#define IDC_LOAD_SPEED 1023
#define IDC_DOWNLOADING 1024

// Cache cleaning tool (dialog 150).
#define IDD_CACHE_CLEANER 150
#define IDC_CHECK_BROWSER 1025
#define IDC_CHECK_FLASH 1026
#define IDC_EDIT_CONFIRM 1027
#define IDC_BUTTON_CLEAN 1028
#define IDC_STATIC_PROMPT 1029
#define IDC_STATIC_BUSY 1030
