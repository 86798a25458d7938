// Move-only owner of a VARIANT, with the few conversions the dispatch calls
// and event handlers need.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>
#include <utility>

// Each object owns the contents of one VARIANT and releases them with VariantClear. The static
// conversions also read variants owned by others, such as event arguments, and leave them
// unchanged.
class CVariant {
public:
    CVariant() noexcept { ::VariantInit(&m_v); }
    // Passes the length along, so embedded null characters survive; the pointer overload stops at
    // the first one and turns a null pointer into an empty string.
    CVariant(const std::wstring& text) : CVariant(text.c_str(), text.size()) {}
    CVariant(const wchar_t* text) : CVariant(text, text ? wcslen(text) : 0) {}
    CVariant(long value) noexcept : CVariant()
    {
        m_v.vt = VT_I4;
        m_v.lVal = value;
    }
    // Without this overload an int argument would be ambiguous between long and bool.
    CVariant(int value) noexcept : CVariant(static_cast<long>(value)) {}
    CVariant(bool value) noexcept : CVariant()
    {
        m_v.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1.
        m_v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    ~CVariant() { ::VariantClear(&m_v); }

    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    // Copies the raw structure, then resets the source to empty; otherwise both destructors would
    // free the same string or interface.
    CVariant(CVariant&& other) noexcept : m_v(other.m_v) { ::VariantInit(&other.m_v); }
    CVariant& operator=(CVariant&& other) noexcept
    {
        // On self-assignment, clearing first would destroy the value about to be copied.
        if (this != &other) {
            ::VariantClear(&m_v);
            m_v = other.m_v;
            ::VariantInit(&other.m_v);
        }
        return *this;
    }

    // An optional argument passed as a null reference: VT_VARIANT | VT_BYREF
    // pointing nowhere, which a callee reads as "not given".
    static CVariant NullRef() noexcept
    {
        CVariant v;
        v.m_v.vt = VT_VARIANT | VT_BYREF;
        v.m_v.pvarVal = nullptr;
        return v;
    }

    VARIANT* Get() noexcept { return &m_v; }
    const VARIANT* Get() const noexcept { return &m_v; }
    // For use as an output argument: the old value is released first, since a callee that
    // overwrites it would leak it.
    VARIANT* Put() noexcept
    {
        ::VariantClear(&m_v);
        return &m_v;
    }
    VARTYPE Type() const noexcept { return m_v.vt; }

    // The value as text (references followed, other types converted); empty
    // when it cannot be converted.
    std::wstring ToString() const { return ToString(m_v); }
    static std::wstring ToString(const VARIANT& value)
    {
        const VARIANT* v = &value;
        // Follows one level of reference. The null reference made by NullRef ends up as empty
        // text.
        if (v->vt == (VT_VARIANT | VT_BYREF))
            v = v->pvarVal;
        if (!v)
            return {};
        if (v->vt == VT_BSTR)
            return v->bstrVal ? std::wstring(v->bstrVal, ::SysStringLen(v->bstrVal)) : std::wstring();
        if (v->vt == (VT_BSTR | VT_BYREF))
            return v->pbstrVal && *v->pbstrVal ? std::wstring(*v->pbstrVal, ::SysStringLen(*v->pbstrVal))
                                               : std::wstring();
        VARIANT converted;
        ::VariantInit(&converted);
        std::wstring text;
        // The result goes into a separate variant, so the source stays unmodified despite the
        // cast. A VT_I4 of 42 becomes "42"; on failure the text stays empty.
        if (SUCCEEDED(::VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, VT_BSTR)) &&
            converted.bstrVal)
            text.assign(converted.bstrVal, ::SysStringLen(converted.bstrVal));
        ::VariantClear(&converted);
        return text;
    }

    // The value as a 32-bit integer; 0 when it cannot be converted.
    static long ToLong(const VARIANT& value)
    {
        const VARIANT* v = value.vt == (VT_VARIANT | VT_BYREF) ? value.pvarVal : &value;
        if (!v)
            return 0;
        VARIANT converted;
        ::VariantInit(&converted);
        long result = 0;
        // Text "12" gives 12, and VARIANT_TRUE gives -1. Text that is no number, or a value
        // outside the 32-bit range, fails and leaves 0.
        if (SUCCEEDED(::VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, VT_I4)))
            result = converted.lVal;
        ::VariantClear(&converted);
        return result;
    }

private:
    CVariant(const wchar_t* text, std::size_t length) : CVariant()
    {
        m_v.vt = VT_BSTR;
        m_v.bstrVal = ::SysAllocStringLen(text ? text : L"", static_cast<UINT>(length));
    }

    VARIANT m_v;
};
