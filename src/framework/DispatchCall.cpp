/*
 * Turns C++ calls on an automation object into IDispatch::Invoke calls. The public functions build
 * a DISPPARAMS block, and one local helper runs it and converts a failed HRESULT into an
 * exception. A put by name resolves the name first and then takes the same path as a put by
 * identifier; identifiers are not cached here, so each such put asks the object again.
 */
#include "framework/DispatchCall.h"

#include <vector>

namespace {

// Runs one Invoke and turns a failure into the dispatch error.
CVariant Invoke(IDispatch* target, DISPID dispid, WORD flags, DISPPARAMS& params)
{
    if (!target)
        throw CDispatchException(E_POINTER, L"");
    CVariant result;
    EXCEPINFO info = {};
    UINT argError = 0;
    HRESULT hr =
        target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.Put(), &info, &argError);
    if (SUCCEEDED(hr))
        return result;

    std::wstring description;
    if (hr == DISP_E_EXCEPTION) {
        // A callee may postpone filling the strings until asked, so this must run before the
        // description is read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        if (info.bstrDescription)
            description.assign(info.bstrDescription, ::SysStringLen(info.bstrDescription));
        // A callee may report only wCode and leave scode 0; hr then stays DISP_E_EXCEPTION, so the
        // exception never carries a success code.
        if (FAILED(info.scode))
            hr = info.scode;
    }
    ::SysFreeString(info.bstrSource);
    ::SysFreeString(info.bstrDescription);
    ::SysFreeString(info.bstrHelpFile);
    throw CDispatchException(hr, description);
}

} // namespace

CVariant DispatchInvoke(IDispatch* target, DISPID dispid, WORD flags, std::initializer_list<CVariant> args)
{
    // DISPPARAMS lists the arguments last to first. The copies are shallow:
    // the caller's variants own what they point to for the whole call.
    std::vector<VARIANT> reversed;
    // For the arguments {a, b, c} the array becomes c, b, a.
    reversed.reserve(args.size());
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        reversed.push_back(*it->Get());
    DISPPARAMS params = {};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    return Invoke(target, dispid, flags, params);
}

void DispatchPut(IDispatch* target, DISPID dispid, const CVariant& value)
{
    VARIANT arg = *value.Get();
    // Automation expects the new value of a property as a named argument with this reserved
    // identifier.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {};
    params.rgvarg = &arg;
    params.cArgs = 1;
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
    Invoke(target, dispid, DISPATCH_PROPERTYPUT, params);
}

void DispatchPut(IDispatch* target, const std::wstring& name, const CVariant& value)
{
    DispatchPut(target, DispatchGetId(target, name), value);
}

DISPID DispatchGetId(IDispatch* target, const std::wstring& name)
{
    if (!target)
        throw CDispatchException(E_POINTER, L"");
    std::wstring buffer = name;
    LPOLESTR names[] = {buffer.data()};
    DISPID dispid = DISPID_UNKNOWN;
    const HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    if (FAILED(hr))
        throw CDispatchException(hr, L"");
    return dispid;
}
