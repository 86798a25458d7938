// The update manifest as a value: the version and the seven links.
#pragma once
#include <string>

struct Manifest {
    std::wstring version;         // "exever": digest of the current executable
    std::wstring executableUrl;   // "exeurl"
    std::wstring loginPage;       // "loginweb"
    std::wstring officialSite;    // "offweb"
    std::wstring rechargePage;    // "chaweb"
    std::wstring customerService; // "cusweb"
    std::wstring forum;           // "bbsweb"
    std::wstring noticePage;      // "noticeweb"
};
