/*
 * Sends a script error to the host of a control and reports what came of it. ReportScriptError
 * checks the command's options, lets FindCommandTarget look for the host's IOleCommandTarget, then
 * calls QueryStatus and Exec on it and turns the answers into the result object. The Exec is also
 * journaled, while the questions asked on the way are returned in the result's "asked" list. The
 * reference from FindCommandTarget belongs to ReportScriptError, which releases it after the Exec.
 */
#include "ScriptError.h"

#include <docobj.h>
#include <servprov.h>

#include "Convert.h"

namespace {

// Defined here rather than taken from a header, so every toolchain agrees.
const GUID kDocHostCommandHandler = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
// A group no host knows, for the "other" case.
const GUID kOtherGroup = {0x7E3C6B0A, 0x52D1, 0x4F27, {0x9C, 0x11, 0x3A, 0x58, 0x6E, 0x0B, 0x24, 0xD9}};
constexpr DWORD kShowScriptError = 40; // OLECMDID_SHOWSCRIPTERROR

// Finds the host's command target the way `via` says; records each question.
IOleCommandTarget* FindCommandTarget(IOleClientSite* site, const std::string& via, Json& asked,
                                     std::string& found)
{
    IOleCommandTarget* target = nullptr;
    // With "any" both ways are tried in this order and the first target found ends the search, so
    // "asked" has one entry or two. Either named way leaves one entry.
    if (via != "query_service") {
        HRESULT hr = site->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target));
        Json question = Json::MakeObject();
        question.Set("how", "QueryInterface");
        question.Set("hr", HrText(hr));
        asked.Push(std::move(question));
        if (SUCCEEDED(hr) && target) {
            found = "query_interface";
            return target;
        }
        target = nullptr;
    }
    if (via == "query_interface")
        return nullptr;
    IServiceProvider* provider = nullptr;
    HRESULT hr = site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider));
    if (SUCCEEDED(hr) && provider) {
        // The interface's IID also serves as the service ID. If the site has no IServiceProvider,
        // hr keeps that failure, and it is what gets recorded below.
        hr = provider->QueryService(IID_IOleCommandTarget, IID_IOleCommandTarget,
                                    reinterpret_cast<void**>(&target));
        provider->Release();
    }
    Json question = Json::MakeObject();
    question.Set("how", "QueryService");
    question.Set("hr", HrText(hr));
    asked.Push(std::move(question));
    if (SUCCEEDED(hr) && target) {
        found = "query_service";
        return target;
    }
    return nullptr;
}

} // namespace

Json ReportScriptError(IOleClientSite* site, IUnknown* document, const Json& command, Journal& journal,
                       const std::string& object, std::string& error)
{
    Json result = Json::MakeObject();
    const std::string via = command.GetString("via", "any");
    const std::string groupName = command.GetString("group", "doc_host");
    if (via != "any" && via != "query_interface" && via != "query_service") {
        error = "via: any, query_interface or query_service";
        return result;
    }
    // "none" leaves this null, which in IOleCommandTarget means the standard command group.
    const GUID* group = nullptr;
    if (groupName == "doc_host")
        group = &kDocHostCommandHandler;
    else if (groupName == "other")
        group = &kOtherGroup;
    else if (groupName != "none") {
        error = "group: doc_host, other or none";
        return result;
    }
    const DWORD id = DWORD(command.GetNumber("command", kShowScriptError));

    Json asked = Json::MakeArray();
    std::string found;
    // Without a site nothing is asked: "asked" is an empty array, "found" is null and the result
    // says that a dialog shows.
    IOleCommandTarget* target = site ? FindCommandTarget(site, via, asked, found) : nullptr;
    result.Set("client_site", site != nullptr);
    result.Set("asked", std::move(asked));
    result.Set("found", found.empty() ? Json() : Json(found));
    if (!target) {
        // Without a host's answer MSHTML shows its own dialog.
        result.Set("dialog", true);
        return result;
    }

    OLECMD status{id, 0};
    HRESULT statusHr = target->QueryStatus(group, 1, &status, nullptr);
    result.Set("status_hr", HrText(statusHr));
    result.Set("status_flags", (unsigned long)status.cmdf);

    VARIANT in;
    VariantInit(&in);
    if (document) {
        // The variant holds its own reference to the document; VariantClear(&in) gives it back at
        // the end.
        document->AddRef();
        V_VT(&in) = VT_UNKNOWN;
        V_UNKNOWN(&in) = document;
    }
    VARIANT out;
    VariantInit(&out);
    Json args = Json::MakeArray();
    args.Push(groupName);
    args.Push((unsigned long)id);
    args.Push(document ? Json("<object>") : Json());
    // Begun before Exec, so that calls the host makes on the control meanwhile come later in the
    // journal.
    Json& entry = journal.Begin(object, "IOleCommandTarget", "Exec", std::move(args));
    HRESULT hr = target->Exec(group, id, OLECMDEXECOPT_DODEFAULT, &in, &out);
    // S_OK with VARIANT_TRUE gives suppressed true and dialog false; S_OK with an empty out gives
    // false for both; E_NOTIMPL gives dialog true whatever out holds.
    const bool keepRunning = V_VT(&out) == VT_BOOL && V_BOOL(&out) != VARIANT_FALSE;
    const bool suppressed = hr == S_OK && keepRunning;
    entry.Set("hr", HrText(hr));
    entry.Set("result", VariantJson(&out));
    entry.Set("suppressed", suppressed);
    journal.Commit();
    target->Release();

    result.Set("hr", HrText(hr));
    result.Set("out_vt", int(V_VT(&out)));
    result.Set("out", VariantJson(&out));
    // S_OK: the host took the error and no dialog shows.
    result.Set("dialog", hr != S_OK);
    result.Set("suppressed", suppressed);
    VariantClear(&in);
    VariantClear(&out);
    return result;
}
