// Resource identifiers shared by the resource script and the code.
#pragma once

// Dialog templates.
#define IDD_ZTCLIENT_DIALOG 102

#define IDR_MAINFRAME 128
#define IDB_TITLE_SKIN 134
#define IDR_PROGRESS_MOVIE 143

// Controls of the game dialog.
#define IDC_SHOCKWAVEFLASH 1000

// Commands of the game window's Settings and tray menus (both built at run
// time).
#define ID_GAME_REFRESH 32772
#define ID_GAME_HIDE_UNHIDE 32774
#define ID_GAME_CLEAR_CACHE 32775
#define ID_GAME_FLASH_SETTINGS 32777
#define ID_GAME_EXIT 32778
