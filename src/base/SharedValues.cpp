/*
 * Gives each of the seven links its own zero-filled buffer at construction, so it reads as an
 * empty string until filled.
 */
#include "base/SharedValues.h"

#include <algorithm>

CSharedValues::CSharedValues()
    : m_pszExeUrl(MakeLinkBuffer({})),
      m_pszLoginWeb(MakeLinkBuffer({})),
      m_pszOffWeb(MakeLinkBuffer({})),
      m_pszChaWeb(MakeLinkBuffer({})),
      m_pszCusWeb(MakeLinkBuffer({})),
      m_pszBbsWeb(MakeLinkBuffer({})),
      m_pszNoticeWeb(MakeLinkBuffer({}))
{
}

CSharedValues::LinkBuffer CSharedValues::MakeLinkBuffer(const std::wstring& text)
{
    LinkBuffer buffer(new wchar_t[kLinkBufferUnits]());
    // One unit stays free for the terminator: 300 characters are cut to 259.
    const std::size_t length = std::min(text.size(), kLinkBufferUnits - 1);
    std::copy_n(text.begin(), length, buffer.get());
    return buffer;
}
