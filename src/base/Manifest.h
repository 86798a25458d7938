// The update manifest as a value: the version, the seven links and, in a
// signed release, what the publisher's signature covers besides them.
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
    // As the profile reader returns them; ManifestSignature.h reads them.
    std::wstring executableSha256; // "exesha256": SHA-256 of the executable, hexadecimal
    std::wstring executableSize;   // "exesize": its size in bytes, decimal
    std::wstring release;          // "release": the release number, decimal
    std::wstring signature;        // "signature": base64 of the raw r||s signature
};
