// The player shipped beside the executable: which files serve the player's
// class, and that the dialogs' controls and the update dialog's player check
// take it before the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestFolders.h"
#include "base/ComPtr.h"
#include "controls/PrivatePlayer.h"
#include "framework/ControlClassSource.h"
#include "integration/ControlTestDialog.h"
#include "integration/StandinClasses.h"

using namespace testing_support;

namespace {

std::wstring StandinLibrary()
{
    return ModuleFolder() + L"\\standins\\tarnwick_standins.dll";
}

// Hands out a class factory for kFlash alone and an empty pointer for any other class id. It has
// the signature AfxSetControlClassSource takes, so the test below can install it directly.
ComPtr<IClassFactory> StandinPlayerSource(const CLSID& clsid)
{
    return ::IsEqualCLSID(clsid, StandinClasses::kFlash) ? LoadPlayerClass(StandinLibrary())
                                                         : ComPtr<IClassFactory>();
}

class PrivatePlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ::OleInitialize(nullptr); }
    void TearDown() override
    {
        AfxSetControlClassSource(nullptr);
        ::OleUninitialize();
    }
};

TEST_F(PrivatePlayerTest, OnlyALibraryServingThePlayersClassIsTaken)
{
    const std::wstring planted = ModuleFolder() + L"\\planted_library.dll";
    const struct {
        const char* what;
        std::wstring path;
        bool player;
    } cases[] = {
        {"the stand-in player", StandinLibrary(), true},
        {"a library without DllGetClassObject", planted, false},
        {"a library refusing the player's class", ModuleFolder() + L"\\refusing_class_library.dll", false},
        {"no file", ModuleFolder() + L"\\no such player.ocx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ComPtr<IClassFactory> factory = LoadPlayerClass(c.path);
        // GetModuleHandleW takes no reference, so the check after this one sees whether the
        // library is still loaded without keeping it loaded itself.
        ASSERT_EQ(factory.Get() != nullptr, c.player);
        // Only a player stays loaded.
        EXPECT_EQ(::GetModuleHandleW(c.path.c_str()) != nullptr, c.player);
        if (factory) {
            // Declared after the factory and in an inner scope, so the player is released while
            // the factory still exists.
            ComPtr<IUnknown> player;
            EXPECT_HRESULT_SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown, player.PutVoid()));
        }
    }
    // The planted library leaves a marker when loaded.
    ::DeleteFileW((planted + L".loaded").c_str());
}

TEST_F(PrivatePlayerTest, ControlsAndThePlayerCheckTakeTheSourceBeforeTheRegistry)
{
    // With a registered player the first check would pass without the source, and the last one,
    // which expects no player, would fail.
    if (PlayerCanBeCreated())
        GTEST_SKIP() << "the prefix has a player registered";
    AfxSetControlClassSource(StandinPlayerSource);
    EXPECT_TRUE(PlayerCanBeCreated());

    ControlTestDialog dlg(DialogTemplateBuilder(L"Player test", 200, 100, WS_POPUP | WS_CAPTION)
                              .NamedControl(kOleControlPlaceholderClass, ControlTestDialog::kFlashId,
                                            ControlTestDialog::kFlashPlaceholder, WS_VISIBLE, 10, 10, 120, 80)
                              .Build());
    ASSERT_TRUE(dlg.Create());
    EXPECT_NE(dlg.m_flash.GetControlUnknown(), nullptr);
    dlg.DestroyWindow();

    // Taking the source away must change the answer back to false, which shows that the earlier
    // true came from the source and was not remembered.
    AfxSetControlClassSource(nullptr);
    EXPECT_FALSE(PlayerCanBeCreated());
}

} // namespace
