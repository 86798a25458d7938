// The values the start-up check, the login and the game share for the life
// of the process. The application object holds them; windows and subsystems
// get a reference to them, never the application object.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

struct CSharedValues {
    // Each link buffer holds 260 UTF-16 units.
    static constexpr std::size_t kLinkBufferUnits = 260;
    using LinkBuffer = std::unique_ptr<wchar_t[]>;

    CSharedValues();

    // A new, terminated link buffer holding at most 259 characters of `text`.
    static LinkBuffer MakeLinkBuffer(const std::wstring& text);

    // The link table, filled from the update manifest.
    LinkBuffer m_pszExeUrl;
    LinkBuffer m_pszLoginWeb;
    LinkBuffer m_pszOffWeb;
    LinkBuffer m_pszChaWeb;
    LinkBuffer m_pszCusWeb;
    LinkBuffer m_pszBbsWeb;
    LinkBuffer m_pszNoticeWeb;
    // Stored by the login, read by the start-up sequence.
    std::wstring m_strGameAddress;
    // Delivered by the login's support movie, sent on in the game's report.
    std::wstring m_strUserData;
    // The manifest's version: the digest a downloaded executable must have.
    std::wstring m_strExeVersion;
};
