// The framework's default handling of an error caught at a boundary (a
// window or dialog procedure, a COM method, a posted task, a worker thread):
// the error's text goes to the debug output once per distinct text, the
// boundary returns its default result, and no message box is shown. A box
// per progress report would bury the player; a handler that wants a box for
// an error shows it itself.
//
// No C++ exception may unwind into the system or a control: the shipped
// 32-bit build unwinds with DWARF tables, which cannot pass through the
// system's frames, so an escaping exception ends the process.
#pragma once
#include <windows.h>
#include <exception>
#include <string>

// Each distinct report is also a line of the support log: a dispatch error
// by its code, a file error without its path, anything else by its text.
// Texts given here are the client's own words: no user data.

// Reports `text` the default way. Safe from any thread.
void AfxReportError(const std::wstring& text) noexcept;

// Reports the exception being handled; call it only inside a catch block
// (`catch (...)` included).
void AfxReportCurrentException() noexcept;

// The text of an exception: what() (UTF-8) of a std::exception, with the
// dispatch error's description added; a fixed text for other types.
std::wstring AfxDescribeException(const std::exception_ptr& error);

// What has been reported in this process so far, for diagnostics and tests.
struct CErrorReportLog {
    unsigned long reported = 0; // every report
    unsigned long written = 0;  // reports whose text was new, so written out
    std::wstring lastText;
};
CErrorReportLog AfxGetErrorReportLog();

// Runs `body` at a COM boundary: its result, or `onError` after the default
// error handling when it throws.
template <typename Body>
HRESULT AfxComBoundary(Body&& body, HRESULT onError = E_UNEXPECTED) noexcept
{
    try {
        return body();
    } catch (...) {
        AfxReportCurrentException();
        return onError;
    }
}
