/*
 * Builds the exception of a failed dispatch call; what() holds only the HRESULT, E_FAIL giving
 * "dispatch call failed (0x80004005)", and the description stays separate.
 */
#include "framework/DispatchException.h"

#include <cstdio>
#include <utility>

namespace {

std::string What(HRESULT hr)
{
    char text[48];
    std::snprintf(text, sizeof(text), "dispatch call failed (0x%08lX)", static_cast<unsigned long>(hr));
    return text;
}

} // namespace

CDispatchException::CDispatchException(HRESULT hr, std::wstring description)
    : std::runtime_error(What(hr)),
      m_hr(hr),
      m_strDescription(std::move(description))
{
}
