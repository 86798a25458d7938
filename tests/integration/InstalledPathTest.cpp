/*
 * Stores registry data of different types and lengths and checks what ReadInstalledPath makes of
 * it: a terminated string of up to 259 characters comes back unchanged, the other data as an empty
 * string. The tests share one value in the current user's registry, and each store replaces the
 * one before, so a read must directly follow its store.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/InstalledPath.h"

namespace {

// Sets HKCU\Software\Ostrabyte\ZTClient to raw data of a given type, and
// removes the key afterwards.
class InstalledPathTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so no data is left for the next test. The result is
    // ignored because the key may already be gone.
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Ostrabyte"); }

    // Stores the bytes exactly as given. The native call is used because
    // RegSetValueExW may add a terminator to string data that lacks one.
    static void SetRaw(DWORD type, const void* data, DWORD bytes)
    {
        // The layout the native call expects for a name. Both lengths count bytes, the first
        // without the terminator: 16 and 18 for the eight letters of ZTClient.
        struct CountedString {
            USHORT Length;
            USHORT MaximumLength;
            PWSTR Buffer;
        };
        using SetValueKey = LONG(WINAPI*)(HANDLE, CountedString*, ULONG, ULONG, const void*, ULONG);
        const auto setValue = reinterpret_cast<SetValueKey>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
        ASSERT_NE(setValue, nullptr);

        HKEY key = nullptr;
        // The native call needs the handle of an open key, so the key is created here if it is
        // absent.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Ostrabyte", 0, nullptr, 0, KEY_WRITE,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        wchar_t name[] = L"ZTClient";
        CountedString valueName = {sizeof(name) - sizeof(wchar_t), sizeof(name), name};
        // Zero is the native success status. A failure is only recorded, so the key is still
        // closed.
        EXPECT_EQ(setValue(key, &valueName, 0, type, data, bytes), 0);
        ::RegCloseKey(key);
    }

    static void SetString(DWORD type, const std::wstring& text)
    {
        // The added one stores the terminator as well: 259 characters take 520 bytes.
        SetRaw(type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(InstalledPathTest, MissingKeyReadsEmpty)
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Ostrabyte");
    EXPECT_EQ(ReadInstalledPath(), L"");
}

TEST_F(InstalledPathTest, StringValues)
{
    SetString(REG_SZ, L"C:\\Games\\Strathvane\\Tarnwick.exe");
    EXPECT_EQ(ReadInstalledPath(), L"C:\\Games\\Strathvane\\Tarnwick.exe");

    SetString(REG_EXPAND_SZ, L"%ProgramFiles%\\Strathvane\\Tarnwick.exe");
    EXPECT_EQ(ReadInstalledPath(), L"%ProgramFiles%\\Strathvane\\Tarnwick.exe"); // not expanded

    const std::wstring longest(259, L'x');
    SetString(REG_SZ, longest);
    EXPECT_EQ(ReadInstalledPath(), longest);
}

TEST_F(InstalledPathTest, BadValuesReadEmpty)
{
    const DWORD number = 42;
    SetRaw(REG_DWORD, &number, sizeof(number));
    EXPECT_EQ(ReadInstalledPath(), L"") << "a number";

    SetString(REG_SZ, std::wstring(260, L'x'));
    EXPECT_EQ(ReadInstalledPath(), L"") << "longer than the buffer";

    const wchar_t text[] = L"C:\\a.exe";
    // The text takes 18 bytes with its terminator; 17 cut the last character in half.
    SetRaw(REG_SZ, text, sizeof(text) - 1);
    EXPECT_EQ(ReadInstalledPath(), L"") << "odd byte length";

    SetRaw(REG_SZ, text, sizeof(text) - sizeof(wchar_t));
    EXPECT_EQ(ReadInstalledPath(), L"") << "not terminated";

    SetRaw(REG_BINARY, text, sizeof(text));
    EXPECT_EQ(ReadInstalledPath(), L"") << "binary";
}

} // namespace
