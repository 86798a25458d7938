/*
 * Recognizes the "app:" commands among the addresses a browser is sent to and decides whether to
 * act on them. ParseAppNavigation cuts an address into a kind and a game address;
 * JudgeAppNavigation then weighs that result against the page it came from, using IsLoginDocument,
 * and DescribeRefusedNavigation words a refusal for the log. Origins are compared by parsed
 * scheme, host and port, never as raw text, so ParseWebOrigin and its helpers refuse whatever they
 * can't read in just one way.
 */
#include "login/AppNavigation.h"

namespace {

wchar_t Lower(wchar_t c)
{
    // Changes ASCII letters only, so the result does not depend on the locale.
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        c = Lower(c);
    return text;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsHostChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsDigit(c) || c == L'-' || c == L'.' ||
           c == L'_';
}

bool IsIpv6Char(wchar_t c)
{
    return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') || c == L':' || c == L'.';
}

// "" is the scheme's default; otherwise 1 to 65535 in at most five digits.
std::optional<unsigned> ParsePort(const std::wstring& text, unsigned defaultPort)
{
    if (text.empty())
        return defaultPort;
    // The limit also keeps the sum below from overflowing: five digits reach 99999 at most. It
    // counts leading zeros, so "000080" is refused.
    if (text.size() > 5)
        return std::nullopt;
    unsigned port = 0;
    for (const wchar_t c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        port = port * 10 + static_cast<unsigned>(c - L'0');
    }
    if (port == 0 || port > 65535)
        return std::nullopt;
    return port;
}

// "host" or "host:port" (a bracketed IPv6 host keeps its brackets).
std::optional<std::pair<std::wstring, std::wstring>> SplitHostPort(const std::wstring& authority)
{
    if (authority.empty())
        return std::nullopt;
    size_t hostEnd = 0;
    if (authority[0] == L'[') {
        hostEnd = authority.find(L']');
        // Refuses a bracket that is never closed and the empty "[]".
        if (hostEnd == std::wstring::npos || hostEnd == 1)
            return std::nullopt;
        for (size_t i = 1; i < hostEnd; ++i) {
            if (!IsIpv6Char(authority[i]))
                return std::nullopt;
        }
        // Steps past the closing bracket, so that both branches leave hostEnd on the first
        // character after the host.
        ++hostEnd;
    } else {
        while (hostEnd < authority.size() && IsHostChar(authority[hostEnd]))
            ++hostEnd;
        if (hostEnd == 0)
            return std::nullopt;
    }
    if (hostEnd == authority.size())
        return std::pair{authority, std::wstring()};
    // Only a port may follow the host. "user@host" stops at the '@' and fails here, while
    // "user:pw@host" passes with "pw@host" as its port, which ParsePort then refuses.
    if (authority[hostEnd] != L':')
        return std::nullopt;
    // "host:" yields an empty port, the same as "host" does, so both get the default.
    return std::pair{authority.substr(0, hostEnd), authority.substr(hostEnd + 1)};
}

const wchar_t* VerbName(NavigationKind kind)
{
    switch (kind) {
    case NavigationKind::LoadGame:
        return L"loadgame";
    case NavigationKind::Finished:
        return L"finished";
    case NavigationKind::ReloadMe:
        return L"reloadme";
    default:
        return L"other";
    }
}

} // namespace

AppNavigation ParseAppNavigation(const std::wstring& url)
{
    // Scheme and verbs are compared case-sensitively, and only positions
    // count: "app:xxloadgameYaddress" is a "loadgame" too.
    if (url.compare(0, 4, L"app:") != 0 || url.size() < 4) {
        if (url.size() >= 10 && url.compare(0, 10, L"javascript") == 0)
            return {NavigationKind::Javascript, {}};
        return {NavigationKind::Browse, {}};
    }
    // In "app:xxloadgameYaddress" the verb takes positions 6 to 13, position 14 is skipped and the
    // game address starts at 15. "app:finished" lacks the two characters before the verb, so it
    // reads "nished" and ends as OtherApp. The length checks matter because substr throws when it
    // starts past the end.
    const std::wstring verb = url.size() > 6 ? url.substr(6, 8) : std::wstring();
    if (verb == L"loadgame")
        return {NavigationKind::LoadGame, url.size() > 15 ? url.substr(15) : std::wstring()};
    if (verb == L"finished")
        return {NavigationKind::Finished, {}};
    if (verb == L"reloadme")
        return {NavigationKind::ReloadMe, {}};
    return {NavigationKind::OtherApp, {}};
}

std::optional<WebOrigin> ParseWebOrigin(const std::wstring& address)
{
    for (const wchar_t c : address) {
        // Refuses spaces and control characters anywhere, even at the ends; nothing is trimmed.
        if (c <= L' ' || c == 0x7F)
            return std::nullopt;
    }
    const size_t schemeEnd = address.find(L"://");
    if (schemeEnd == std::wstring::npos)
        return std::nullopt;
    WebOrigin origin;
    origin.scheme = LowerAscii(address.substr(0, schemeEnd));
    unsigned defaultPort = 0;
    if (origin.scheme == L"http")
        defaultPort = 80;
    else if (origin.scheme == L"https")
        defaultPort = 443;
    else
        return std::nullopt;

    // The host part ends where the path, query or fragment starts. A
    // backslash or '@' there is refused rather than read one way or the
    // other: browsers disagree on them.
    const size_t start = schemeEnd + 3;
    const size_t end = address.find_first_of(L"/?#", start);
    // When nothing ends the authority, npos as the count takes the rest of the text.
    const std::wstring authority = address.substr(start, end == std::wstring::npos ? end : end - start);
    const auto hostPort = SplitHostPort(authority);
    if (!hostPort)
        return std::nullopt;
    const auto port = ParsePort(hostPort->second, defaultPort);
    if (!port)
        return std::nullopt;
    // Lowered here so that origins can be compared with a plain ==.
    origin.host = LowerAscii(hostPort->first);
    origin.port = *port;
    return origin;
}

std::vector<std::wstring> SplitHostList(const std::wstring& list)
{
    std::vector<std::wstring> hosts;
    std::wstring entry;
    // The comma added at the end flushes the last entry. Runs of separators give no empty entries:
    // "a, b;" becomes "a" and "b".
    for (const wchar_t c : list + L",") {
        if (c == L',' || c == L';' || c == L' ' || c == L'\t') {
            if (!entry.empty())
                hosts.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return hosts;
}

bool IsLoginDocument(const std::wstring& document, const LoginOrigins& origins)
{
    const auto page = ParseWebOrigin(document);
    if (!page)
        return false;
    // A login page that can't be parsed is no error; only the allowed hosts can match then.
    if (const auto login = ParseWebOrigin(origins.loginPage); login && login->host == page->host) {
        if (login->scheme == page->scheme && login->port == page->port)
            return true;
        // Sent on from http to https: the same port, or from each scheme's
        // default to the other's.
        if (login->scheme == L"http" && page->scheme == L"https" &&
            (login->port == page->port || (login->port == 80 && page->port == 443)))
            return true;
    }
    for (const std::wstring& entry : origins.allowedHosts) {
        // An entry is a bare host with an optional port, and its scheme is not compared. One that
        // can't be split is passed over, and the rest still count.
        const auto allowed = SplitHostPort(entry);
        if (!allowed || LowerAscii(allowed->first) != page->host)
            continue;
        // Without a port the entry admits the host on every port.
        if (allowed->second.empty())
            return true;
        // The default of 0 is not used, since an empty port has returned above. An invalid port
        // matches nothing.
        const auto port = ParsePort(allowed->second, 0);
        if (port && *port == page->port)
            return true;
    }
    return false;
}

AppVerdict JudgeAppNavigation(const AppNavigation& navigation, bool fromPage, const std::wstring& document,
                              const LoginOrigins& origins)
{
    // The order decides which reason is reported: a frame is refused before its document is even
    // looked at.
    if (!fromPage)
        return AppVerdict::FromFrame;
    if (!IsLoginDocument(document, origins))
        return AppVerdict::NotLoginPage;
    // An empty game address is let through to Act, so whoever carries out LoadGame must expect
    // one.
    if (navigation.kind == NavigationKind::LoadGame && !navigation.gameAddress.empty() &&
        !ParseWebOrigin(navigation.gameAddress))
        return AppVerdict::BadGameAddress;
    return AppVerdict::Act;
}

std::wstring DescribeRefusedNavigation(const AppNavigation& navigation, AppVerdict verdict)
{
    // Names the verb but leaves out the game address, so no text from the page gets into the line.
    std::wstring line = L"login: app: " + std::wstring(VerbName(navigation.kind)) + L" ignored, ";
    switch (verdict) {
    case AppVerdict::FromFrame:
        return line + L"it came from a frame";
    case AppVerdict::NotLoginPage:
        return line + L"the page is not on the login page's host";
    case AppVerdict::BadGameAddress:
        return line + L"the game address is not an http or https address";
    case AppVerdict::Act:
        break;
    }
    // Reached for Act, which is not a refusal, and for values outside the enum.
    return line + L"no reason";
}
