// Resource identifiers shared by the resource script and the code.
#pragma once

#define IDR_MAINFRAME 128
#define IDR_PROGRESS_MOVIE 143

// Cache cleaning tool (dialog 150).
#define IDD_UCLEAN 150
#define IDC_CHECK_BROWSER 1025
#define IDC_CHECK_FLASH 1026
#define IDC_EDIT_CONFIRM 1027
#define IDC_BUTTON_CLEAN 1028
#define IDC_STATIC_PROMPT 1029
#define IDC_STATIC_BUSY 1030
