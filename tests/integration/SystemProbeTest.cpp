// The system probe on a real system (Wine's): it finds a processor name and
// at least one display adapter, and its registry reads keep to their limits
// (length, type) and leave the text alone when they cannot read it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestFolders.h"
#include "base/SystemProbe.h"
#include "game/UserDataReport.h"

using namespace testing_support;

namespace {

TEST(SystemProbe, FindsProcessorMemoryAndADisplay)
{
    const SystemInfo info = ProbeSystem();
    std::printf("memory %s MiB, processor \"%s\", %u adapter(s), battery flag %u, life %u\n",
                Narrow(info.physicalMemory).c_str(), Narrow(info.processorName).c_str(),
                static_cast<unsigned>(info.displayAdapters.size()), info.batteryFlag,
                info.batteryLifePercent);
    for (const DisplayAdapterInfo& adapter : info.displayAdapters)
        std::printf("  \"%s\" version \"%s\" date \"%s\"\n", Narrow(adapter.description).c_str(),
                    Narrow(adapter.driverVersion).c_str(), Narrow(adapter.driverDate).c_str());

    EXPECT_FALSE(info.processorName.empty());
    ASSERT_FALSE(info.physicalMemory.empty());
    // Only decimal digits may appear: a sign, blank or unit in the text would be found here and
    // fail the check.
    EXPECT_EQ(info.physicalMemory.find_first_not_of(L"0123456789"), std::wstring::npos);
    // std::stoull throws on a string with nothing to convert, which is why the emptiness check
    // above is an ASSERT and ends the test first.
    EXPECT_GT(std::stoull(info.physicalMemory), 0u);
    // An ASSERT again, because displayAdapters[0] is read for the report further down.
    ASSERT_GE(info.displayAdapters.size(), 1u);
    EXPECT_LE(info.displayAdapters.size(), SystemInfo::kMaxDisplayAdapters);
    for (const DisplayAdapterInfo& adapter : info.displayAdapters) {
        EXPECT_FALSE(adapter.description.empty());
        EXPECT_FALSE(adapter.driverVersion.empty());
        EXPECT_FALSE(adapter.driverDate.empty());
    }

    // The report carries what was probed.
    const std::wstring report = BuildUserDataReport(L"", info);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check and not a search of the whole report.
    EXPECT_EQ(report.rfind(L"NoteBook|", 0), 0u);
    // One search for the joined string proves that memory, processor and first adapter stand next
    // to each other in this order. Three separate searches would not.
    EXPECT_NE(report.find(L"|Memory|" + info.physicalMemory + L"|CPU|" + info.processorName + L"|Display_0|" +
                          info.displayAdapters[0].description),
              std::wstring::npos);
}

TEST(SystemProbe, ProcessorNameIsReadWithReadAccessAndLeftAloneWhenAbsent)
{
    // Read access is all it asks for: the key opens so for any user.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                              KEY_READ, &key),
              ERROR_SUCCESS);
    ::RegCloseKey(key);

    // A marker no processor would be called: if it is still there afterwards, the name was never
    // read.
    std::wstring name = L"before";
    GetProcessorName(name);
    EXPECT_NE(name, L"before");
    // 49 characters and a terminator fill a buffer of 50, the same limit the wide text cases below
    // try from both sides.
    EXPECT_LE(name.size(), 49u);
}

// Gives each test an empty registry key of its own under the current user. The tree is deleted
// before as well as after, so values left by a run that died cannot decide a later one.
class RegistryTextTest : public ::testing::Test {
protected:
    static constexpr wchar_t kKey[] = L"Software\\TarnwickTest\\SystemProbe";

    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                                    nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // TearDown also runs when the ASSERT in SetUp has failed, and then there is no key to
        // close.
        if (m_key)
            ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }

    // The registry counts bytes and expects the terminator among them: 49 characters are stored as
    // (49 + 1) * 2 = 100 bytes.
    void SetText(const wchar_t* name, const std::wstring& text)
    {
        ::RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    HKEY m_key = nullptr;
};

TEST_F(RegistryTextTest, WideTextUpToItsCapacityOtherwiseUnchanged)
{
    // Four blanks and 45 letters make 49 characters, which with the terminator exactly fill the
    // capacity of 50 passed below. One more letter needs 51 and must be refused whole, not cut
    // short.
    const std::wstring fortyNine = L"    " + std::wstring(45, L'x');
    SetText(L"fits", fortyNine);
    SetText(L"long", fortyNine + L"y");
    SetText(L"empty", L"");
    // Four bytes would easily fit, so a refusal of this value can only come from its type.
    const DWORD number = 7;
    ::RegSetValueExW(m_key, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));

    struct Case {
        const wchar_t* subKey;
        const wchar_t* value;
        bool read;
        std::wstring expected;
    };
    // The empty value counts as read and clears the text, which sets it apart from a missing
    // value, where the text stays as it was.
    const Case cases[] = {
        {kKey, L"fits", true, fortyNine}, // leading blanks kept
        {kKey, L"long", false, L"unchanged"},
        {kKey, L"empty", true, L""},
        {kKey, L"number", false, L"unchanged"},
        {kKey, L"missing", false, L"unchanged"},
        {L"Software\\TarnwickTest\\NoSuchKey", L"fits", false, L"unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        std::wstring text = L"unchanged";
        EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, c.subKey, c.value, 50, text), c.read);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(RegistryTextTest, AnsiTextOfDriverValues)
{
    // The same limit in bytes: 127 characters and the terminator fill the 128 passed below, and
    // the long value needs 129. The version text has 12 characters, so 13 bytes are stored.
    const std::string fits(127, 'v');
    ::RegSetValueExA(m_key, "DriverVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("31.0.15.3598"), 13);
    ::RegSetValueExA(m_key, "fits", 0, REG_SZ, reinterpret_cast<const BYTE*>(fits.c_str()), 128);
    ::RegSetValueExA(m_key, "long", 0, REG_SZ, reinterpret_cast<const BYTE*>((fits + "v").c_str()), 129);

    struct Case {
        const char* value;
        bool read;
        std::wstring expected;
    };
    const Case cases[] = {
        {"DriverVersion", true, L"31.0.15.3598"},
        {"fits", true, std::wstring(127, L'v')},
        {"long", false, L"null"},
        {"DriverDate", false, L"null"}, // a driver key without a date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The text the caller put there beforehand must survive a failed read, so a driver key
        // without a date still yields this word.
        std::wstring text = L"null";
        EXPECT_EQ(ReadRegistryAnsiText(m_key, c.value, 128, text), c.read);
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
