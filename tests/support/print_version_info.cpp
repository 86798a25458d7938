// Prints what Windows reads from a program's resources, for the end-to-end
// test of the client's file properties and manifest:
//   print_version_info <program>
// One "name=value" line each for the fixed version record (file.version,
// product.version, file.type), every string of the first translation
// (string.<Name>), "comctl32=<file>" as loaded under the program's own
// manifest (or "comctl32=none" when no activation context can be made from
// it), then "manifest:" and the manifest's text. Exits 1 when the
// program has no version record.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintLine(const std::wstring& text)
{
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

std::wstring FourParts(DWORD high, DWORD low)
{
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
           std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
}

// The comctl32 file that LoadLibrary picks under the program's manifest.
std::wstring CommonControlsVersion(const wchar_t* program)
{
    ACTCTXW context = {};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = program;
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE handle = ::CreateActCtxW(&context);
    if (handle == INVALID_HANDLE_VALUE)
        return L"none";
    std::wstring result = L"unknown";
    ULONG_PTR cookie = 0;
    if (::ActivateActCtx(handle, &cookie)) {
        // The file, not DllGetVersion: Wine's version 6 build reports 5.81.
        if (HMODULE module = ::LoadLibraryW(L"comctl32.dll")) {
            wchar_t path[MAX_PATH] = {};
            if (::GetModuleFileNameW(module, path, MAX_PATH))
                result = path;
            ::FreeLibrary(module);
        }
        ::DeactivateActCtx(0, cookie);
    }
    ::ReleaseActCtx(handle);
    return result;
}

std::string ManifestText(const wchar_t* program)
{
    HMODULE module =
        ::LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return {};
    std::string text;
    if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        HGLOBAL loaded = ::LoadResource(module, found);
        const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
        if (bytes)
            text.assign(static_cast<const char*>(bytes), ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_version_info <program>\n");
        return 2;
    }
    const wchar_t* program = argv[1];
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program, &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !::GetFileVersionInfoW(program, 0, size, block.data())) {
        std::fprintf(stderr, "no version record\n");
        return 1;
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof(*fixed)) {
        PrintLine(L"file.version=" + FourParts(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        PrintLine(L"product.version=" + FourParts(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
        PrintLine(L"file.type=" + std::to_wstring(fixed->dwFileType));
    }

    WORD* translation = nullptr;
    if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                         &length) &&
        translation && length >= 2 * sizeof(WORD)) {
        wchar_t table[16] = {};
        std::swprintf(table, 16, L"%04x%04x", translation[0], translation[1]);
        PrintLine(std::wstring(L"translation=") + table);
        for (const wchar_t* name :
             {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
            const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
            wchar_t* value = nullptr;
            if (::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) &&
                value)
                PrintLine(std::wstring(L"string.") + name + L"=" + value);
        }
    }

    PrintLine(L"comctl32=" + CommonControlsVersion(program));
    std::printf("manifest:\n%s\n", ManifestText(program).c_str());
    return 0;
}
