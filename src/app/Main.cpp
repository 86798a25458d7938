#include <windows.h>

#include "app/TarnwickApp.h"
#include "framework/WinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    return AfxWinMain(theApp, instance);
}
