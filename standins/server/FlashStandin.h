// The Shockwave Flash player stand-in. Its dispatch interface answers the
// player's members by dispatch identifier (and GetIDsOfNames by name); the
// driver plays the movie: it publishes the functions that CallFunction
// answers, sets "$version", and fires FlashCall and FSCommand.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DispatchMembers.h"
#include "StandinControl.h"

namespace FlashDispid {
// Unscoped with DISPID as its base, so the constants serve as DISPID arguments and case labels
// without casts, while the namespace keeps names such as Stop and Back out of the global scope.
// Containers may call by number without asking for names, so the values must stay as they are.
enum : DISPID {
    // The standard DISPID_READYSTATE; negative identifiers are reserved for such predefined
    // members.
    ReadyState = -525,
    TotalFrames = 124,
    Playing = 125,
    Quality = 105,
    ScaleMode = 120,
    AlignMode = 121,
    BackgroundColor = 123,
    Loop = 106,
    Movie = 102,
    FrameNum = 107,
    SetZoomRect = 109,
    Zoom = 118,
    Pan = 119,
    Play = 112,
    Stop = 113,
    Back = 114,
    Forward = 115,
    Rewind = 116,
    StopPlay = 126,
    GotoFrame = 127,
    CurrentFrame = 128,
    IsPlaying = 129,
    PercentLoaded = 130,
    FrameLoaded = 131,
    FlashVersion = 132,
    WMode = 133,
    SAlign = 134,
    Menu = 135,
    Base = 136,
    Scale = 137,
    DeviceFont = 138,
    EmbedMovie = 139,
    BGColor = 140,
    Quality2 = 141,
    LoadMovie = 142,
    TGotoFrame = 143,
    TGotoLabel = 144,
    TCurrentFrame = 145,
    TCurrentLabel = 146,
    TPlay = 147,
    TStopPlay = 148,
    SetVariable = 151,
    GetVariable = 152,
    TSetProperty = 153,
    TGetProperty = 154,
    TCallFrame = 155,
    TCallLabel = 156,
    TSetPropertyNum = 157,
    TGetPropertyNum = 158,
    SWRemote = 159,
    FlashVars = 170,
    AllowScriptAccess = 171,
    TGetPropertyAsNumber = 172,
    MovieData = 190,
    InlineData = 191,
    SeamlessTabbing = 192,
    EnforceLocalSecurity = 193,
    Profile = 194,
    ProfileAddress = 195,
    ProfilePort = 196,
    CallFunction = 198,
    SetReturnValue = 199,
    DisableLocalSecurity = 200,
    AllowNetworking = 201,
    AllowFullScreen = 202,
    // Events
    FSCommand = 150,
    FlashCall = 197,
};
}

// Container calls and driver commands work on the same maps, and no lock guards them here, so the
// two must not run at the same time.
class FlashStandin : public StandinControl, public IDispatch {
public:
    FlashStandin();
    ~FlashStandin() override;

    STANDIN_FORWARD_IUNKNOWN

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

protected:
    void* KindInterface(REFIID riid) override;
    // Returns true when the name is one of this class's commands, even if error was set, and false
    // to leave it unhandled.
    bool RunKindCommand(const std::string& name, const Json& command, Json& result,
                        std::string& error) override;
    void Paint(HDC dc, const RECT& rect) override;
    void AddState(Json& state) override;
    const wchar_t* WindowClass() const override { return L"StandinFlashPlayer"; }

private:
    HRESULT Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args, VARIANT* result,
                    std::string& failure);
    HRESULT GetProperty(DISPID dispid, VARIANT* result);
    // Takes a copy of the value; the caller keeps its own.
    HRESULT PutProperty(DISPID dispid, const VARIANT* value);
    HRESULT CallFunction(const std::wstring& request, VARIANT* result, std::string& failure);

    // Published functions of the movie: name -> XML reply.
    std::map<std::wstring, std::wstring> m_published;
    std::optional<std::wstring> m_version; // no value: "$version" cannot be read
    std::map<std::wstring, std::wstring> m_variables;
    // The map owns the contents of its variants: they are cleared before being overwritten and in
    // the destructor.
    std::map<DISPID, VARIANT> m_properties; // values put by the container
    // Layer 0 also backs the Movie property, so putting Movie writes here as well.
    std::map<long, std::wstring> m_layers;  // LoadMovie per layer
    // Set by SetReturnValue and emptied before a FlashCall is fired, so no value means that the
    // container did not answer.
    std::optional<std::wstring> m_returnValue;
    // This and the next two remember the latest traffic for the picture; an empty string leaves
    // its line out.
    std::wstring m_lastFlashCall;
    std::wstring m_lastCallFunction;
    std::wstring m_lastFsCommand;
};
