// The one error a failed dispatch call raises: the HRESULT and, when the
// callee filled an EXCEPINFO, its description.
#pragma once
#include <windows.h>
#include <stdexcept>
#include <string>

class CDispatchException : public std::runtime_error {
public:
    CDispatchException(HRESULT hr, std::wstring description);

    HRESULT m_hr;
    std::wstring m_strDescription;
};
