#include "framework/ErrorReport.h"

#include <mutex>
#include <set>

#include "base/SupportLog.h"
#include "framework/DispatchException.h"
#include "framework/File.h"

namespace {

struct ReportState {
    std::mutex lock;
    std::set<std::wstring> written;
    CErrorReportLog log;
};

ReportState& State()
{
    static ReportState state;
    return state;
}

std::wstring FromUtf8(const char* text)
{
    if (!text || !*text)
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

// What the support log says of an exception: a dispatch error by its code
// alone (its description is the control's text, which may quote the page or
// the movie) and a file error without the file's path.
std::wstring DescribeForSupportLog(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CDispatchException& e) {
        return L"dispatch error " + FormatStatusCode(static_cast<unsigned long>(e.m_hr));
    } catch (const CFileException& e) {
        static const wchar_t* const causes[] = {L"open", L"read", L"write"};
        const int cause = e.GetCause();
        return std::wstring(L"file error: ") + (cause >= 0 && cause < 3 ? causes[cause] : L"access") +
               L" failed, error " + std::to_wstring(e.GetOsError());
    } catch (...) {
        return L"error: " + AfxDescribeException(error);
    }
}

// Each distinct text goes out once: to the debugger, and in its support
// log form to the support log.
void Report(const std::wstring& text, const std::wstring& logText) noexcept
{
    try {
        ReportState& state = State();
        bool fresh = false;
        {
            const std::lock_guard<std::mutex> hold(state.lock);
            ++state.log.reported;
            state.log.lastText = text;
            fresh = state.written.insert(text).second;
            if (fresh)
                ++state.log.written;
        }
        if (fresh) {
            ::OutputDebugStringW((text + L"\n").c_str());
            SupportLog(logText);
        }
    } catch (...) {
        // Out of memory while reporting: nothing more can be done here.
    }
}

} // namespace

std::wstring AfxDescribeException(const std::exception_ptr& error)
{
    if (!error)
        return L"no exception";
    try {
        std::rethrow_exception(error);
    } catch (const CDispatchException& e) {
        std::wstring text = FromUtf8(e.what());
        if (!e.m_strDescription.empty())
            text += L": " + e.m_strDescription;
        return text;
    } catch (const std::exception& e) {
        std::wstring text = FromUtf8(e.what());
        return text.empty() ? L"exception without a description" : text;
    } catch (...) {
        return L"exception of an unknown type";
    }
}

void AfxReportError(const std::wstring& text) noexcept
{
    try {
        Report(text, L"error: " + text);
    } catch (...) {
    }
}

void AfxReportCurrentException() noexcept
{
    try {
        const std::exception_ptr error = std::current_exception();
        Report(AfxDescribeException(error), DescribeForSupportLog(error));
    } catch (...) {
    }
}

CErrorReportLog AfxGetErrorReportLog()
{
    ReportState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    return state.log;
}
