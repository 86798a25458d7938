// Makes the Wine prefix trust a test certificate authority, or stops it
// trusting it again: adds the DER certificate to (or removes it from) the
// current user's Root store, the one WinINet and URL monikers check server
// certificates against. The HTTPS end-to-end tests use it.
//   trust_certificate add|remove <certificate.der>
// Exits 0 on success, 1 on failure (with the reason), 2 on wrong usage.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

bool ReadWholeFile(const wchar_t* path, std::vector<BYTE>& data)
{
    const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD size = ::GetFileSize(file, nullptr);
    data.resize(size);
    DWORD read = 0;
    const bool ok =
        size != INVALID_FILE_SIZE && ::ReadFile(file, data.data(), size, &read, nullptr) && read == size;
    ::CloseHandle(file);
    return ok;
}

int Fail(const wchar_t* what)
{
    std::wprintf(L"trust_certificate: %ls failed (error 0x%08lx)\n", what, ::GetLastError());
    return 1;
}

int Remove(const std::vector<BYTE>& der)
{
    const PCCERT_CONTEXT wanted =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!wanted)
        return Fail(L"reading the certificate");
    const HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store) {
        ::CertFreeCertificateContext(wanted);
        return Fail(L"opening the Root store");
    }
    int removed = 0;
    // Deleting frees the context it is given, so each search starts afresh.
    while (const PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                                     CERT_FIND_EXISTING, wanted, nullptr)) {
        if (!::CertDeleteCertificateFromStore(found))
            break;
        ++removed;
    }
    ::CertFreeCertificateContext(wanted);
    // Deletions reach the registry only when the store writes itself out.
    const bool written = ::CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    ::CertCloseStore(store, 0);
    if (!written)
        return Fail(L"writing the Root store");
    std::wprintf(L"removed %d\n", removed);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (std::wcscmp(argv[1], L"add") != 0 && std::wcscmp(argv[1], L"remove") != 0)) {
        std::wprintf(L"usage: trust_certificate add|remove <certificate.der>\n");
        return 2;
    }
    std::vector<BYTE> der;
    if (!ReadWholeFile(argv[2], der) || der.empty())
        return Fail(L"reading the file");
    if (std::wcscmp(argv[1], L"remove") == 0)
        return Remove(der);
    if (!::CertAddEncodedCertificateToSystemStoreW(L"Root", der.data(), static_cast<DWORD>(der.size())))
        return Fail(L"adding to the Root store");
    std::wprintf(L"added\n");
    return 0;
}
