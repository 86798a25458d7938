// The stand-in controls for one test, without touching the prefix's
// registry: the stand-in DLL's class objects are registered for this process
// under the real class identifiers (CoRegisterClassObject), so that the
// framework's CoCreateInstance finds them first; the destructor revokes them
// and Wine's own classes answer again. Commands go to a control in process
// (the DLL's StandinCommand export) and return parsed JSON.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "integration/TestFolders.h"
#include "server/Json.h"

class StandinClasses {
public:
    static constexpr CLSID kFlash = {
        0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    static constexpr CLSID kBrowser = {
        0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

    StandinClasses()
    {
        const std::wstring path = testing_support::ModuleFolder() + L"\\standins\\tarnwick_standins.dll";
        m_module = ::LoadLibraryW(path.c_str());
        if (!m_module)
            return;
        using GetClassObjectProc = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        const auto getClassObject = reinterpret_cast<GetClassObjectProc>(
            reinterpret_cast<void*>(::GetProcAddress(m_module, "DllGetClassObject")));
        m_command = reinterpret_cast<CommandProc>(
            reinterpret_cast<void*>(::GetProcAddress(m_module, "StandinCommand")));
        for (const CLSID* clsid : {&kFlash, &kBrowser}) {
            IUnknown* factory = nullptr;
            DWORD cookie = 0;
            if (getClassObject &&
                SUCCEEDED(getClassObject(*clsid, IID_IUnknown, reinterpret_cast<void**>(&factory))) &&
                SUCCEEDED(::CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                                  &cookie)))
                m_cookies.push_back(cookie);
            if (factory)
                factory->Release();
        }
    }

    ~StandinClasses()
    {
        for (DWORD cookie : m_cookies)
            ::CoRevokeClassObject(cookie);
        // The DLL stays loaded: a control may still be released later.
    }

    StandinClasses(const StandinClasses&) = delete;
    StandinClasses& operator=(const StandinClasses&) = delete;

    bool Ready() const { return m_command && m_cookies.size() == 2; }

    // Runs one command on `control`; a failed command gives an object with
    // "ok": false.
    Json Command(IUnknown* control, const Json& command) const
    {
        Json reply;
        char* text = nullptr;
        if (!control || !m_command || FAILED(m_command(control, command.Dump().c_str(), &text)) || !text)
            return Failed("no reply");
        std::string error;
        const bool parsed = Json::Parse(text, reply, error);
        ::CoTaskMemFree(text);
        return parsed ? reply : Failed(error);
    }

    // The command's "result" member (null when it failed).
    Json Result(IUnknown* control, const Json& command) const
    {
        const Json reply = Command(control, command);
        const Json* result = reply.Find("result");
        return result ? *result : Json();
    }

    // The control's journal entries from `since` on.
    std::vector<Json> Journal(IUnknown* control, double since = 0) const
    {
        Json command = Json::MakeObject();
        command.Set("cmd", "journal");
        command.Set("since", since);
        const Json result = Result(control, command);
        const Json* entries = result.Find("entries");
        return entries ? entries->Items() : std::vector<Json>();
    }

    static Json Cmd(const char* name)
    {
        Json command = Json::MakeObject();
        command.Set("cmd", name);
        return command;
    }

private:
    using CommandProc = HRESULT(STDAPICALLTYPE*)(IUnknown*, const char*, char**);

    static Json Failed(const std::string& why)
    {
        Json failed = Json::MakeObject();
        failed.Set("ok", false);
        failed.Set("error", why);
        return failed;
    }

    HMODULE m_module = nullptr;
    CommandProc m_command = nullptr;
    std::vector<DWORD> m_cookies;
};

#include <gtest/gtest.h>

#include <memory>

// OLE on this thread and the stand-ins registered for each test.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::OleInitialize(nullptr);
        m_standins = std::make_unique<StandinClasses>();
        ASSERT_TRUE(m_standins->Ready()) << "standins\\tarnwick_standins.dll next to the test program";
    }
    void TearDown() override
    {
        m_standins.reset();
        ::OleUninitialize();
    }

    StandinClasses& Standins() { return *m_standins; }

    // The journal entries of `control` from `since` on whose method is
    // `method` (and, when given, whose interface is `iface`).
    std::vector<Json> Calls(IUnknown* control, const std::string& method, const std::string& iface = {},
                            double since = 0)
    {
        std::vector<Json> found;
        for (const Json& entry : m_standins->Journal(control, since)) {
            if (entry.GetString("method") == method && (iface.empty() || entry.GetString("iface") == iface))
                found.push_back(entry);
        }
        return found;
    }
    double NextSeq(IUnknown* control)
    {
        return m_standins->Result(control, StandinClasses::Cmd("clear_journal")).GetNumber("next");
    }

private:
    std::unique_ptr<StandinClasses> m_standins;
};
