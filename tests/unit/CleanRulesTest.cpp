#include <gtest/gtest.h>

#include "cleaner/CleanRules.h"

namespace {

TEST(CleanRules, ConfirmationWord)
{
    struct Case {
        const wchar_t* text;
        bool enables;
    };
    const Case cases[] = {
        {L"yes", true},
        {L"YES", true},
        {L"Yes", true},
        {L"yEs", true},
        {L"yes ", false},
        {L" yes", false},
        {L"ye", false},
        {L"", false},
        {L"yess", false},
        {L"no", false},
        {L"y\u00E9s", false},
        // Full-width letters are other characters, not capitals.
        {L"\uFF59\uFF45\uFF53", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCleanConfirmation(c.text), c.enables) << testing::PrintToString(std::wstring(c.text));
}

TEST(CleanRules, CacheEntries)
{
    struct Case {
        bool isCookie;
        const wchar_t* url;
        bool deleted;
    };
    const Case cases[] = {
        // Everything that is not a cookie goes, whatever its address.
        {false, L"http://www.example.com/a.png", true},
        {false, L"Ostrabyte", true},
        {false, L"", true},
        // Cookies go only when the publisher is named after the first position.
        {true, L"Cookie:user@www.Ostrabyte.com/", true},
        {true, L"Cookie:user@Ostrabyte/", true},
        {true, L"xOstrabyte", true},
        {true, L"Ostrabyte.com/", false},
        {true, L"OstrabyteOstrabyte", true},
        {true, L"Cookie:user@www.ostrabyte.com/", false},
        {true, L"Cookie:user@www.example.com/", false},
        {true, L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldDeleteCacheEntry(c.isCookie, c.url), c.deleted)
            << (c.isCookie ? "cookie " : "entry ") << testing::PrintToString(std::wstring(c.url));
}

TEST(CleanRules, TargetPaths)
{
    EXPECT_EQ(BuildFlashSharedObjectsPath(L"C:\\Users\\u\\AppData\\Roaming"),
              L"C:\\Users\\u\\AppData\\Roaming\\Macromedia\\Flash Player\\#SharedObjects");
    EXPECT_EQ(BuildGameFolderPath(L"C:\\Users\\u\\AppData\\Roaming", L"quellstone"),
              L"C:\\Users\\u\\AppData\\Roaming\\Ostrabyte\\quellstone");
    // Without a root there is no target at all.
    EXPECT_EQ(BuildFlashSharedObjectsPath(L""), L"");
    EXPECT_EQ(BuildGameFolderPath(L"", L"quellstone"), L"");
}

} // namespace
