// Started by the integration tests: writes the items its command line splits
// into, as a starting client reads them, to "<its own path>.log" (UTF-8),
// one "item=" line each after a "count=" line.
#include <windows.h>

#include <string>

#include "ReportFile.h"

#include "base/Relaunch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const std::vector<std::wstring> items = GetCommandLineItems();
    std::wstring report = L"count=" + std::to_wstring(items.size()) + L"\n";
    for (const std::wstring& item : items)
        report += L"item=" + item + L"\n";

    return WriteReportBesideSelf(report);
}
