// Calls into an automation object through IDispatch::Invoke by dispatch
// identifier. Arguments are given in call order; every failure throws
// CDispatchException with the call's HRESULT (the callee's own error code
// when it raised an exception) and the EXCEPINFO description.
//
//   DispatchCall(disp, 0x68, {url, CVariant::NullRef(), ...});
//   std::wstring reply = DispatchCall<std::wstring>(disp, 198, {request});
//   DispatchPut(disp, 123, 0L);
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "framework/DispatchException.h"
#include "framework/Variant.h"

// The raw call: `flags` is DISPATCH_METHOD, DISPATCH_PROPERTYGET, ...
CVariant DispatchInvoke(IDispatch* target, DISPID dispid, WORD flags,
                        std::initializer_list<CVariant> args = {});

// A method call; R is void, std::wstring or long.
template <typename R = void>
R DispatchCall(IDispatch* target, DISPID dispid, std::initializer_list<CVariant> args = {})
{
    CVariant result = DispatchInvoke(target, dispid, DISPATCH_METHOD, args);
    if constexpr (std::is_same_v<R, std::wstring>)
        return result.ToString();
    else if constexpr (std::is_same_v<R, long>)
        return CVariant::ToLong(*result.Get());
    else
        static_assert(std::is_void_v<R>, "DispatchCall returns void, std::wstring or long");
}

// A property put by dispatch identifier, or by name (looked up with
// GetIDsOfNames first).
void DispatchPut(IDispatch* target, DISPID dispid, const CVariant& value);
void DispatchPut(IDispatch* target, const std::wstring& name, const CVariant& value);

// The dispatch identifier of a member name; throws when it is unknown.
DISPID DispatchGetId(IDispatch* target, const std::wstring& name);
