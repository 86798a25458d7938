#include "update/InternetRequest.h"

#include <algorithm>

#include "update/ManifestSignature.h"

void BoundWaits(HINTERNET handle, DWORD ms)
{
    for (const DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        ::InternetSetOptionW(handle, option, &ms, sizeof(ms));
}

std::optional<InternetTarget> CrackInternetTarget(const std::wstring& url)
{
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH;
    parts.dwUrlPathLength = 1; // pointers into `url`
    parts.dwExtraInfoLength = 1;
    if (!::InternetCrackUrlW(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return std::nullopt;
    InternetTarget target;
    target.host = host;
    target.port = parts.nPort;
    target.object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                    std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.object.empty())
        target.object = L"/";
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return target;
}

DWORD StatusCodeOf(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

std::optional<std::uint64_t> ContentLengthOf(HINTERNET request, bool& malformed)
{
    malformed = false;
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) {
        // Longer than any 64-bit number is no length either.
        malformed = ::GetLastError() != ERROR_HTTP_HEADER_NOT_FOUND;
        return std::nullopt;
    }
    const std::optional<std::uint64_t> length = ParseExecutableSize(text);
    malformed = !length;
    return length;
}

bool ReadArrived(HINTERNET request, void* buffer, DWORD size, DWORD& read)
{
    read = 0;
    DWORD available = 0;
    if (!::InternetQueryDataAvailable(request, &available, 0, 0))
        return false;
    // Nothing said to be there: the end (a read returns 0 at once), or
    // bytes still being decoded (one comes with the next arrival).
    if (available == 0)
        return ::InternetReadFile(request, buffer, std::min<DWORD>(size, 1), &read);
    // Everything that has arrived, not only what the system has buffered.
    // (The wide form of this call is not implemented on Windows; the bytes
    // are the same.)
    INTERNET_BUFFERSA taken = {};
    taken.dwStructSize = sizeof(taken);
    taken.lpvBuffer = buffer;
    taken.dwBufferLength = size;
    if (::InternetReadFileExA(request, &taken, IRF_NO_WAIT, 0) && taken.dwBufferLength != 0) {
        read = taken.dwBufferLength;
        return true;
    }
    return ::InternetReadFile(request, buffer, std::min(available, size), &read);
}
