#include "framework/ErrorReport.h"

#include <mutex>
#include <set>

#include "framework/DispatchException.h"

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
        if (fresh)
            ::OutputDebugStringW((text + L"\n").c_str());
    } catch (...) {
        // Out of memory while reporting: nothing more can be done here.
    }
}

void AfxReportCurrentException() noexcept
{
    try {
        AfxReportError(AfxDescribeException(std::current_exception()));
    } catch (...) {
    }
}

CErrorReportLog AfxGetErrorReportLog()
{
    ReportState& state = State();
    const std::lock_guard<std::mutex> hold(state.lock);
    return state.log;
}
