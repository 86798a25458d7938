/*
 * Plays a scripted movie player behind IDispatch: a container's calls are answered from a few maps
 * that the driver fills, and the calls are journalled. Invoke opens a journal entry, Perform
 * splits property access from methods, and the answer or failure is written into the entry before
 * it is committed. RunKindCommand changes the same maps from the driver's side and fires the two
 * events, during which a container may call back into Invoke. AddState and Paint only read that
 * shared state. Layer 0 of the layer map doubles as the Movie property, so loading and putting
 * must both go through it.
 */
#include "FlashStandin.h"

#include <cwchar>

#include "Convert.h"

namespace {

// The last field marks a property. Perform relies on it to choose between the property maps and
// the method switch, so a property listed with false would end in the switch's default and answer
// S_OK with no value. The two events are not listed, as they go out through FireEvent and are not
// called by the container.
const DispatchMember kFlashMembers[] = {
    {"ReadyState", FlashDispid::ReadyState, true},
    {"TotalFrames", FlashDispid::TotalFrames, true},
    {"Playing", FlashDispid::Playing, true},
    {"Quality", FlashDispid::Quality, true},
    {"ScaleMode", FlashDispid::ScaleMode, true},
    {"AlignMode", FlashDispid::AlignMode, true},
    {"BackgroundColor", FlashDispid::BackgroundColor, true},
    {"Loop", FlashDispid::Loop, true},
    {"Movie", FlashDispid::Movie, true},
    {"FrameNum", FlashDispid::FrameNum, true},
    {"WMode", FlashDispid::WMode, true},
    {"SAlign", FlashDispid::SAlign, true},
    {"Menu", FlashDispid::Menu, true},
    {"Base", FlashDispid::Base, true},
    {"Scale", FlashDispid::Scale, true},
    {"DeviceFont", FlashDispid::DeviceFont, true},
    {"EmbedMovie", FlashDispid::EmbedMovie, true},
    {"BGColor", FlashDispid::BGColor, true},
    {"Quality2", FlashDispid::Quality2, true},
    {"SWRemote", FlashDispid::SWRemote, true},
    {"FlashVars", FlashDispid::FlashVars, true},
    {"AllowScriptAccess", FlashDispid::AllowScriptAccess, true},
    {"MovieData", FlashDispid::MovieData, true},
    {"InlineData", FlashDispid::InlineData, true},
    {"SeamlessTabbing", FlashDispid::SeamlessTabbing, true},
    {"Profile", FlashDispid::Profile, true},
    {"ProfileAddress", FlashDispid::ProfileAddress, true},
    {"ProfilePort", FlashDispid::ProfilePort, true},
    {"AllowNetworking", FlashDispid::AllowNetworking, true},
    {"AllowFullScreen", FlashDispid::AllowFullScreen, true},
    {"SetZoomRect", FlashDispid::SetZoomRect, false},
    {"Zoom", FlashDispid::Zoom, false},
    {"Pan", FlashDispid::Pan, false},
    {"Play", FlashDispid::Play, false},
    {"Stop", FlashDispid::Stop, false},
    {"Back", FlashDispid::Back, false},
    {"Forward", FlashDispid::Forward, false},
    {"Rewind", FlashDispid::Rewind, false},
    {"StopPlay", FlashDispid::StopPlay, false},
    {"GotoFrame", FlashDispid::GotoFrame, false},
    {"CurrentFrame", FlashDispid::CurrentFrame, false},
    {"IsPlaying", FlashDispid::IsPlaying, false},
    {"PercentLoaded", FlashDispid::PercentLoaded, false},
    {"FrameLoaded", FlashDispid::FrameLoaded, false},
    {"FlashVersion", FlashDispid::FlashVersion, false},
    {"LoadMovie", FlashDispid::LoadMovie, false},
    {"TGotoFrame", FlashDispid::TGotoFrame, false},
    {"TGotoLabel", FlashDispid::TGotoLabel, false},
    {"TCurrentFrame", FlashDispid::TCurrentFrame, false},
    {"TCurrentLabel", FlashDispid::TCurrentLabel, false},
    {"TPlay", FlashDispid::TPlay, false},
    {"TStopPlay", FlashDispid::TStopPlay, false},
    {"SetVariable", FlashDispid::SetVariable, false},
    {"GetVariable", FlashDispid::GetVariable, false},
    {"TSetProperty", FlashDispid::TSetProperty, false},
    {"TGetProperty", FlashDispid::TGetProperty, false},
    {"TCallFrame", FlashDispid::TCallFrame, false},
    {"TCallLabel", FlashDispid::TCallLabel, false},
    {"TSetPropertyNum", FlashDispid::TSetPropertyNum, false},
    {"TGetPropertyNum", FlashDispid::TGetPropertyNum, false},
    {"TGetPropertyAsNumber", FlashDispid::TGetPropertyAsNumber, false},
    {"EnforceLocalSecurity", FlashDispid::EnforceLocalSecurity, false},
    {"CallFunction", FlashDispid::CallFunction, false},
    {"SetReturnValue", FlashDispid::SetReturnValue, false},
    {"DisableLocalSecurity", FlashDispid::DisableLocalSecurity, false},
};

// The table object is built on the first call and then shared by all instances; a function-local
// static also makes that first construction thread-safe.
const DispatchMembers& FlashMembers()
{
    static const DispatchMembers members(kFlashMembers, sizeof kFlashMembers / sizeof kFlashMembers[0]);
    return members;
}

// The type and initial value of each property of the player.
struct PropertyDefault {
    // The vt field says which of the other two is read: text for VT_BSTR, number for the rest. For
    // VT_BOOL a nonzero number stands for VARIANT_TRUE, so 1 here is read back as -1.
    DISPID id;
    VARTYPE vt;
    long number;
    const wchar_t* text;
};

// Besides the initial value, an entry fixes the type that PutProperty converts to. Movie's entry
// serves only that second purpose, since GetProperty answers Movie from layer 0 before it looks
// here. InlineData has no entry, so it is stored in whatever type it is put and cannot be read
// before that.
const PropertyDefault kPropertyDefaults[] = {
    {FlashDispid::ReadyState, VT_I4, 4, nullptr},
    {FlashDispid::TotalFrames, VT_I4, 1, nullptr},
    {FlashDispid::Playing, VT_BOOL, 1, nullptr},
    {FlashDispid::Quality, VT_I4, 1, nullptr},
    {FlashDispid::ScaleMode, VT_I4, 0, nullptr},
    {FlashDispid::AlignMode, VT_I4, 0, nullptr},
    {FlashDispid::BackgroundColor, VT_I4, -1, nullptr},
    {FlashDispid::Loop, VT_BOOL, 1, nullptr},
    {FlashDispid::Movie, VT_BSTR, 0, L""},
    {FlashDispid::FrameNum, VT_I4, -1, nullptr},
    {FlashDispid::WMode, VT_BSTR, 0, L"Window"},
    {FlashDispid::SAlign, VT_BSTR, 0, L""},
    {FlashDispid::Menu, VT_BOOL, 1, nullptr},
    {FlashDispid::Base, VT_BSTR, 0, L""},
    {FlashDispid::Scale, VT_BSTR, 0, L"ShowAll"},
    {FlashDispid::DeviceFont, VT_BOOL, 0, nullptr},
    {FlashDispid::EmbedMovie, VT_BOOL, 0, nullptr},
    {FlashDispid::BGColor, VT_BSTR, 0, L""},
    {FlashDispid::Quality2, VT_BSTR, 0, L"High"},
    {FlashDispid::SWRemote, VT_BSTR, 0, L""},
    {FlashDispid::FlashVars, VT_BSTR, 0, L""},
    {FlashDispid::AllowScriptAccess, VT_BSTR, 0, L"sameDomain"},
    {FlashDispid::MovieData, VT_BSTR, 0, L""},
    {FlashDispid::SeamlessTabbing, VT_BOOL, 1, nullptr},
    {FlashDispid::Profile, VT_BOOL, 0, nullptr},
    {FlashDispid::ProfileAddress, VT_BSTR, 0, L""},
    {FlashDispid::ProfilePort, VT_I4, 0, nullptr},
    {FlashDispid::AllowNetworking, VT_BSTR, 0, L"all"},
    {FlashDispid::AllowFullScreen, VT_BSTR, 0, L"false"},
};

// Null means that the identifier has no fixed type: GetProperty then answers
// DISP_E_MEMBERNOTFOUND, while PutProperty stores the value unconverted.
const PropertyDefault* DefaultOf(DISPID id)
{
    for (const auto& entry : kPropertyDefaults)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// FlashVersion parses this form, one word, a space, then numbers parted by commas, so a
// replacement has to keep it for the major and minor numbers to be found.
const wchar_t kDefaultVersion[] = L"WIN 10,3,181,14";
const wchar_t kCallFailure[] = L"Error calling method on NPObject.";

std::wstring FunctionName(const std::wstring& request)
{
    static const std::wstring prefix = L"<invoke name=\"";
    size_t start = request.find(prefix);
    if (start == std::wstring::npos)
        return {};
    start += prefix.size();
    size_t end = request.find(L'"', start);
    return end == std::wstring::npos ? std::wstring() : request.substr(start, end - start);
}

// FillRect leaves out the right and bottom edges, so the width is exactly right - left and
// neighbouring bars can share a coordinate.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color)
{
    RECT r{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The negative height asks GDI for a character height rather than a cell height with its internal
// leading. The caller owns the font and must select it out of the DC before deleting it.
HFONT MakeFont(int height, int weight)
{
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// The caller owns the string and must call VariantClear. Allocating by length keeps embedded null
// characters.
VARIANT StringVariant(const std::wstring& text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    return v;
}

Json HrList(const std::vector<HRESULT>& results)
{
    Json list = Json::MakeArray();
    for (HRESULT hr : results)
        list.Push(HrText(hr));
    return list;
}

} // namespace

FlashStandin::FlashStandin() : StandinControl("flash", CLSID_StandinFlash, DIID_ShockwaveFlashEvents)
{
    // Undriven, the version comes from the environment or the default.
    wchar_t buffer[128];
    DWORD n = GetEnvironmentVariableW(L"TARNWICK_STANDIN_FLASH_VERSION", buffer, 128);
    // GetEnvironmentVariableW returns the length without the terminator when the value fits, but
    // the needed size when it does not. So 1 to 127 means the buffer is valid; 0 (unset or empty)
    // and 128 or more fall back to the default.
    m_version = (n > 0 && n < 128) ? std::wstring(buffer, n) : std::wstring(kDefaultVersion);
}

// VARIANT is a plain struct without a destructor, so the strings and objects held by the map have
// to be released by hand.
FlashStandin::~FlashStandin()
{
    for (auto& property : m_properties)
        VariantClear(&property.second);
}

// The cast selects the IDispatch base. With two base classes, returning this directly would hand
// out the address of the whole object, whose vtable is not the one an IDispatch caller expects. No
// reference is added here.
void* FlashStandin::KindInterface(REFIID riid)
{
    if (IsEqualIID(riid, IID_IDispatch))
        return static_cast<IDispatch*>(this);
    return nullptr;
}

// ---- IDispatch -------------------------------------------------------------

STDMETHODIMP FlashStandin::GetTypeInfoCount(UINT* count)
{
    // A count of zero tells the client that there is no type information to ask for.
    if (count)
        *count = 0;
    return Log("IDispatch", "GetTypeInfoCount", Json::MakeArray(), count ? S_OK : E_POINTER);
}

STDMETHODIMP FlashStandin::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    // COM clients may look at an out pointer even after a failure, so it is nulled before the call
    // is refused.
    if (info)
        *info = nullptr;
    return Log("IDispatch", "GetTypeInfo", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP FlashStandin::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    HRESULT hr = FlashMembers().IdsOfNames(names, count, ids);
    Json args = Json::MakeArray();
    for (UINT i = 0; names && i < count; ++i)
        args.Push(Utf8(names[i]));
    Json& entry = TheJournal().Begin(Object(), "IDispatch", "GetIDsOfNames", args);
    entry.Set("hr", HrText(hr));
    // Only the first identifier is recorded: it belongs to the member, while further names in the
    // same call are those of its parameters.
    if (ids && count > 0)
        entry.Set("dispid", long(ids[0]));
    TheJournal().Commit();
    return hr;
}

STDMETHODIMP FlashStandin::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* exception, UINT*)
{
    CallKind kind = FlashMembers().KindOf(dispid, flags);
    // Perform reads args[0] as the first declared argument, whereas DISPPARAMS holds the arguments
    // last to first.
    std::vector<const VARIANT*> args = DeclaredArgs(params);
    Json argsJson = Json::MakeArray();
    for (const VARIANT* arg : args)
        argsJson.Push(VariantJson(arg));
    // The entry is opened before the call is carried out, so its sequence number comes before
    // those of calls nested in it. The reference stays usable meanwhile because the journal keeps
    // open entries in place.
    Json& entry = TheJournal().Begin(Object(), "IDispatch", FlashMembers().Name(dispid), std::move(argsJson));
    entry.Set("dispid", long(dispid));
    entry.Set("kind", CallKindName(kind));

    // A client that ignores the return value may pass a null result, yet Perform writes to it
    // unconditionally; scratch takes the value then. VariantInit does not free earlier contents,
    // so a caller's result is treated as uninitialised.
    VARIANT scratch;
    VariantInit(&scratch);
    VARIANT* out = result ? result : &scratch;
    VariantInit(out);
    std::string failure;
    // Keeps the object alive while Perform runs, should the client drop its last reference in the
    // meantime. The matching Release must stay after the last use of a member.
    AddRef();
    HRESULT hr = Perform(dispid, kind, args, out, failure);
    if (hr == DISP_E_EXCEPTION) {
        // The real player reports a failed call of the movie this way.
        if (exception) {
            *exception = EXCEPINFO{};
            // wCode stays 0, since an EXCEPINFO carries its error in either wCode or scode. Both
            // strings pass to the caller, who frees them.
            exception->scode = E_FAIL;
            exception->bstrSource = SysAllocString(L"ShockwaveFlash");
            exception->bstrDescription = AllocBstr(failure);
        }
        entry.Set("exception", failure);
    }
    entry.Set("hr", HrText(hr));
    // A method without a return value leaves the variant VT_EMPTY, and the entry then has no
    // "result" at all.
    if (SUCCEEDED(hr) && V_VT(out) != VT_EMPTY)
        entry.Set("result", VariantJson(out));
    TheJournal().Commit();
    // Frees a value the client did not want. When the client passed its own result, scratch is
    // still empty and this does nothing.
    VariantClear(&scratch);
    Release();
    return hr;
}

// The result must come in initialised, as VariantCopy further down clears its destination first.
// The failure text is set only together with DISP_E_EXCEPTION, the one code for which Invoke reads
// it.
HRESULT FlashStandin::Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                              VARIANT* result, std::string& failure)
{
    const DispatchMember* member = FlashMembers().ById(dispid);
    if (!member || member->property) {
        // Properties, and any other identifier a container sets up as one.
        if (kind == CallKind::Put)
            return args.empty() ? DISP_E_BADPARAMCOUNT : PutProperty(dispid, args.back());
        // A listed property is read even when it is invoked as a method. An unlisted identifier is
        // read only by a real get: put 999 and it can be read back, but calling 999 as a method
        // gives DISP_E_MEMBERNOTFOUND.
        if (kind == CallKind::Get || member)
            return GetProperty(dispid, result);
        return DISP_E_MEMBERNOTFOUND;
    }
    if (kind != CallKind::Method)
        return DISP_E_MEMBERNOTFOUND;

    // False covers both a missing argument and one with no text form; the callers tell the two
    // apart by the argument count.
    auto text = [&](size_t index, std::wstring& out) {
        return index < args.size() && VariantText(args[index], out);
    };
    auto setString = [&](const std::wstring& value) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocStringLen(value.data(), UINT(value.size()));
        return S_OK;
    };
    auto setLong = [&](long value) {
        V_VT(result) = VT_I4;
        V_I4(result) = value;
        return S_OK;
    };
    switch (dispid) {
    case FlashDispid::LoadMovie: {
        // Holds only a VT_I4 after the conversion, so it needs no VariantClear on the way out.
        VARIANT layer;
        VariantInit(&layer);
        std::wstring url;
        if (args.size() < 2)
            return DISP_E_BADPARAMCOUNT;
        // The layer may arrive in another type, for example the string "2", and is converted to a
        // number. The source is not modified, as the destination is a separate variant; the
        // const_cast only satisfies the signature.
        if (FAILED(VariantChangeType(&layer, const_cast<VARIANT*>(Deref(args[0])), 0, VT_I4)) ||
            !text(1, url))
            return DISP_E_TYPEMISMATCH;
        // Loading into a layer again replaces its URL, and layer 0 is also what the Movie property
        // reads.
        m_layers[V_I4(&layer)] = url;
        Redraw();
        return S_OK;
    }
    case FlashDispid::GetVariable: {
        std::wstring name;
        if (!text(0, name))
            return args.empty() ? DISP_E_BADPARAMCOUNT : DISP_E_TYPEMISMATCH;
        // Answered from m_version ahead of the map, so a variable of this name written by
        // SetVariable does not change the reported version.
        if (name == L"$version") {
            if (!m_version)
                return E_FAIL;
            return setString(*m_version);
        }
        auto found = m_variables.find(name);
        if (found == m_variables.end())
            return E_FAIL; // as the player does for an undefined variable
        return setString(found->second);
    }
    case FlashDispid::SetVariable: {
        std::wstring name, value;
        if (args.size() < 2)
            return DISP_E_BADPARAMCOUNT;
        if (!text(0, name))
            return DISP_E_TYPEMISMATCH;
        // The outcome is not checked: the variable is defined afterwards even if the value has no
        // text form.
        text(1, value);
        m_variables[name] = value;
        return S_OK;
    }
    case FlashDispid::CallFunction: {
        std::wstring request;
        if (!text(0, request))
            return args.empty() ? DISP_E_BADPARAMCOUNT : DISP_E_TYPEMISMATCH;
        return CallFunction(request, result, failure);
    }
    // Meant to be called from inside a container's FlashCall handler: the "flashcall" command
    // empties m_returnValue before firing and reads it once the sinks have returned. A call
    // without an argument still stores a string, which keeps it distinct from no call.
    case FlashDispid::SetReturnValue: {
        std::wstring value;
        text(0, value);
        m_returnValue = value;
        return S_OK;
    }
    case FlashDispid::FlashVersion: {
        int major = 0, minor = 0;
        // The pattern skips the platform word and reads two numbers: "WIN 10,3,181,14" gives 10
        // and 3, hence (10 << 16) | 3 = 655363. Without a version, or with text of another form,
        // the numbers that were not read stay 0.
        if (m_version)
            std::swscanf(m_version->c_str(), L"%*s %d,%d", &major, &minor);
        return setLong((long(major) << 16) | minor);
    }
    // From here on the answers are constants, describing a movie that is fully loaded, playing and
    // at frame 0, whatever was loaded before.
    case FlashDispid::PercentLoaded:
        return setLong(100);
    case FlashDispid::CurrentFrame:
    case FlashDispid::TCurrentFrame:
        return setLong(0);
    case FlashDispid::IsPlaying:
    case FlashDispid::FrameLoaded:
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = VARIANT_TRUE;
        return S_OK;
    case FlashDispid::TCurrentLabel:
    case FlashDispid::TGetProperty:
        return setString(L"");
    case FlashDispid::TGetPropertyNum:
    case FlashDispid::TGetPropertyAsNumber:
        V_VT(result) = VT_R8;
        V_R8(result) = 0;
        return S_OK;
    default:
        return S_OK; // playback controls: accepted, nothing to show
    }
}

// The request is remembered before the lookup, so a call that fails still shows in the picture and
// the state. The published reply goes back as it is, without being parsed, and DISP_E_EXCEPTION
// makes Invoke fill in the exception details.
HRESULT FlashStandin::CallFunction(const std::wstring& request, VARIANT* result, std::string& failure)
{
    m_lastCallFunction = request;
    Redraw();
    auto found = m_published.find(FunctionName(request));
    if (found == m_published.end()) {
        failure = Utf8(kCallFailure);
        return DISP_E_EXCEPTION;
    }
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = SysAllocStringLen(found->second.data(), UINT(found->second.size()));
    return S_OK;
}

// Looks in order at layer 0 for Movie, at the values put so far, and at the defaults. The caller
// receives its own copy and may clear it freely.
HRESULT FlashStandin::GetProperty(DISPID dispid, VARIANT* result)
{
    if (dispid == FlashDispid::Movie) { // LoadMovie on layer 0 changes it too
        auto layer0 = m_layers.find(0);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(layer0 != m_layers.end() ? layer0->second.c_str() : L"");
        return S_OK;
    }
    auto stored = m_properties.find(dispid);
    if (stored != m_properties.end())
        return VariantCopy(result, &stored->second);
    const PropertyDefault* fallback = DefaultOf(dispid);
    if (!fallback)
        return DISP_E_MEMBERNOTFOUND;
    V_VT(result) = fallback->vt;
    if (fallback->vt == VT_BSTR)
        V_BSTR(result) = SysAllocString(fallback->text);
    else if (fallback->vt == VT_BOOL)
        V_BOOL(result) = fallback->number ? VARIANT_TRUE : VARIANT_FALSE;
    else
        V_I4(result) = fallback->number;
    return S_OK;
}

// The value is converted into a local first, so a failed conversion leaves the old value in place.
// With a known type, a Loop put as the integer 1 is stored as VARIANT_TRUE; without one,
// VariantCopyInd resolves a by-reference value so that no pointer into the caller's memory is
// kept.
HRESULT FlashStandin::PutProperty(DISPID dispid, const VARIANT* value)
{
    VARIANT stored;
    VariantInit(&stored);
    const PropertyDefault* typed = DefaultOf(dispid);
    HRESULT hr = typed ? VariantChangeType(&stored, const_cast<VARIANT*>(Deref(value)), 0, typed->vt)
                       : VariantCopyInd(&stored, const_cast<VARIANT*>(Deref(value)));
    if (FAILED(hr))
        return DISP_E_TYPEMISMATCH;
    // The assignment below copies the struct bit by bit and would leak the old string if it were
    // not cleared first.
    auto existing = m_properties.find(dispid);
    if (existing != m_properties.end())
        VariantClear(&existing->second);
    // Ownership of the contents moves to the map here, so stored must not be cleared afterwards.
    m_properties[dispid] = stored;
    // Keeps layer 0 in step, since that is where Movie is read. A null BSTR counts as an empty
    // string and cannot be assigned to a wstring directly.
    if (dispid == FlashDispid::Movie && V_VT(&stored) == VT_BSTR)
        m_layers[0] = V_BSTR(&stored) ? V_BSTR(&stored) : L"";
    Redraw();
    return S_OK;
}

// ---- driver commands -------------------------------------------------------

bool FlashStandin::RunKindCommand(const std::string& name, const Json& command, Json& result,
                                  std::string& error)
{
    // Taken before anything is fired, so that Since(start) later returns the event's entry and the
    // calls made during it. If this is 40, the event gets 40, a SetReturnValue called by the sink
    // gets 41, and both end up in "calls".
    size_t start = TheJournal().NextSeq();
    if (name == "publish") {
        // {"name": ..., "reply": ...} or {"functions": {name: reply, ...}}
        if (const Json* functions = command.Find("functions")) {
            // Names are added to those already published, and a repeated name gets the new reply.
            // A reply that is not a string becomes <undefined/>.
            for (const auto& member : functions->Members())
                m_published[Wide(member.first)] =
                    Wide(member.second.IsString() ? member.second.AsString() : "<undefined/>");
        } else if (command.Has("name")) {
            m_published[Wide(command.GetString("name"))] = Wide(command.GetString("reply", "<undefined/>"));
        } else {
            // Still returns true: the command was recognised, and the problem is reported through
            // error.
            error = "publish needs a name or functions";
            return true;
        }
        // Lists the whole map, including names from earlier commands.
        Json names = Json::MakeArray();
        for (const auto& function : m_published)
            names.Push(Utf8(function.first));
        result.Set("published", names);
        return true;
    }
    if (name == "unpublish") {
        if (command.GetBool("all"))
            m_published.clear();
        else
            m_published.erase(Wide(command.GetString("name")));
        return true;
    }
    if (name == "set_version") {
        const Json* version = command.Find("version");
        if (version && version->IsString())
            m_version = Wide(version->AsString());
        else
            m_version.reset();
        return true;
    }
    if (name == "set_variable") {
        const Json* value = command.Find("value");
        std::wstring variable = Wide(command.GetString("name"));
        // A missing or non-string value undefines the variable, so that GetVariable fails for it
        // instead of returning a text.
        if (value && value->IsString())
            m_variables[variable] = Wide(value->AsString());
        else
            m_variables.erase(variable);
        return true;
    }
    if (name == "flashcall") {
        std::wstring request = Wide(command.GetString("request"));
        m_lastFlashCall = request;
        // Without this, a value left by an earlier event would be reported as the answer to this
        // one.
        m_returnValue.reset();
        Redraw();
        VARIANTARG arg = StringVariant(request);
        Json args = Json::MakeArray();
        args.Push(Utf8(request));
        AddRef();
        // Stays open while the sinks run, so calls they make back are committed before the event
        // itself.
        Json& entry = TheJournal().Begin(Object(), "event", "FlashCall", args);
        std::vector<HRESULT> results = FireEvent(FlashDispid::FlashCall, &arg, 1);
        entry.Set("sinks", HrList(results));
        TheJournal().Commit();
        // The sinks only borrow the argument, so it is freed here, once FireEvent has returned.
        VariantClear(&arg);
        result.Set("sinks", HrList(results));
        result.Set("return_value", m_returnValue ? Json(Utf8(*m_returnValue)) : Json());
        result.Set("calls", TheJournal().Since(start));
        Release();
        return true;
    }
    if (name == "fscommand") {
        std::wstring fsCommand = Wide(command.GetString("command"));
        std::wstring fsArgs = Wide(command.GetString("args"));
        m_lastFsCommand = fsCommand + L" " + fsArgs;
        Redraw();
        // DISPPARAMS order is last argument first, so this array is reversed, while the journal
        // below lists the command before its arguments.
        VARIANTARG eventArgs[2];
        eventArgs[1] = StringVariant(fsCommand); // declared first: command
        eventArgs[0] = StringVariant(fsArgs);
        Json args = Json::MakeArray();
        args.Push(Utf8(fsCommand));
        args.Push(Utf8(fsArgs));
        AddRef();
        Json& entry = TheJournal().Begin(Object(), "event", "FSCommand", args);
        std::vector<HRESULT> results = FireEvent(FlashDispid::FSCommand, eventArgs, 2);
        entry.Set("sinks", HrList(results));
        TheJournal().Commit();
        VariantClear(&eventArgs[0]);
        VariantClear(&eventArgs[1]);
        result.Set("sinks", HrList(results));
        result.Set("calls", TheJournal().Since(start));
        Release();
        return true;
    }
    return false;
}

// Only properties that were put appear under "properties"; one still at its default is absent. A
// "movie" without a value means that layer 0 was never loaded, as opposed to loaded with an empty
// URL.
void FlashStandin::AddState(Json& state)
{
    auto layer0 = m_layers.find(0);
    state.Set("movie", layer0 != m_layers.end() ? Json(Utf8(layer0->second)) : Json());
    Json layers = Json::MakeObject();
    for (const auto& layer : m_layers)
        layers.Set(std::to_string(layer.first), Utf8(layer.second));
    state.Set("layers", layers);
    state.Set("version", m_version ? Json(Utf8(*m_version)) : Json());
    Json variables = Json::MakeObject();
    for (const auto& variable : m_variables)
        variables.Set(Utf8(variable.first), Utf8(variable.second));
    state.Set("variables", variables);
    Json properties = Json::MakeObject();
    for (const auto& property : m_properties)
        properties.Set(FlashMembers().Name(property.first), VariantJson(&property.second));
    state.Set("properties", properties);
    Json published = Json::MakeObject();
    for (const auto& function : m_published)
        published.Set(Utf8(function.first), Utf8(function.second));
    state.Set("published", published);
    state.Set("last_flashcall", Utf8(m_lastFlashCall));
    state.Set("last_callfunction", Utf8(m_lastCallFunction));
}

// ---- picture ---------------------------------------------------------------

void FlashStandin::Paint(HDC dc, const RECT& rect)
{
    // Dark purple with a big orange "F" made of bars, so a pixel probe can
    // find it: margin m = min(w, h) / 10 (at least 2), letter height
    // H = h - 2m, bar thickness b = H / 5; the stem covers x in [m, m + b).
    const COLORREF purple = RGB(48, 16, 80);
    const COLORREF orange = RGB(255, 140, 0);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    Fill(dc, rect.left, rect.top, rect.right, rect.bottom, purple);
    int m = (w < h ? w : h) / 10;
    if (m < 2)
        m = 2;
    // In a 200 by 100 window m is 10, the letter height 80 and b 16: the stem covers x from 10 to
    // 26, the top bar is 48 wide, and the middle bar is 40 wide and covers y from 42 to 58.
    int letterHeight = h - 2 * m;
    int b = letterHeight / 5;
    if (b < 1)
        b = 1;
    int x = rect.left + m, y = rect.top + m;
    Fill(dc, x, y, x + b, y + letterHeight, orange);          // stem
    Fill(dc, x, y, x + 3 * b, y + b, orange);                 // top bar
    Fill(dc, x, y + 2 * b, x + 5 * b / 2, y + 3 * b, orange); // middle bar

    // Otherwise DrawText would fill a box in the background colour behind the letters.
    SetBkMode(dc, TRANSPARENT);
    HFONT title = MakeFont(20, FW_BOLD);
    HFONT body = MakeFont(13, FW_NORMAL);
    HGDIOBJ oldFont = SelectObject(dc, title);
    SetTextColor(dc, RGB(255, 255, 255));
    // Starts one margin to the right of the top bar, the widest part of the letter, so the text
    // does not cover it.
    RECT text{x + 3 * b + m, y, rect.right - 4, rect.bottom - 4};
    std::wstring caption = L"FLASH STAND-IN #" + std::to_wstring(Instance());
    DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    text.top += 26;
    SelectObject(dc, body);
    auto layer0 = m_layers.find(0);
    std::wstring lines = L"movie: " + (layer0 != m_layers.end() ? layer0->second : std::wstring(L"(none)"));
    // Shows only values that were put: WMode is blank until then, although reading the property
    // would give its default.
    auto property = [&](DISPID id) {
        auto found = m_properties.find(id);
        std::wstring value;
        if (found != m_properties.end())
            VariantText(&found->second, value);
        return value;
    };
    lines += L"\nWMode: " + property(FlashDispid::WMode) + L"  BGColor: " + property(FlashDispid::BGColor);
    if (!m_lastFlashCall.empty())
        lines += L"\nlast FlashCall: " + m_lastFlashCall;
    if (!m_lastCallFunction.empty())
        lines += L"\nlast CallFunction: " + m_lastCallFunction;
    if (!m_lastFsCommand.empty())
        lines += L"\nlast FSCommand: " + m_lastFsCommand;
    // DT_NOPREFIX keeps an ampersand in a URL from turning into an underline, and DT_EDITCONTROL
    // leaves out a last line that would be only partly visible.
    DrawTextW(dc, lines.c_str(), -1, &text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL);
    // A font must not be deleted while it is selected in a DC, so the old one goes back first.
    SelectObject(dc, oldFont);
    DeleteObject(title);
    DeleteObject(body);
}
