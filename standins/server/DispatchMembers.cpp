/*
 * Answers the name and call-kind questions of IDispatch from a plain table of members. ById and
 * ByName search the table from the start, and the other lookups build on them. The table itself is
 * not copied, so it must outlive the object. DeclaredArgs puts the arguments of an Invoke back
 * into declaration order.
 */
#include "DispatchMembers.h"

#include "Convert.h"

const DispatchMember* DispatchMembers::ById(DISPID id) const
{
    for (size_t i = 0; i < m_count; ++i)
        if (m_members[i].id == id)
            return &m_members[i];
    return nullptr;
}

const DispatchMember* DispatchMembers::ByName(const wchar_t* name) const
{
    if (!name)
        return nullptr;
    std::string wanted = Utf8(name);
    for (size_t i = 0; i < m_count; ++i)
        if (_stricmp(m_members[i].name, wanted.c_str()) == 0)
            return &m_members[i];
    return nullptr;
}

std::string DispatchMembers::Name(DISPID id) const
{
    const DispatchMember* member = ById(id);
    return member ? member->name : "dispid " + std::to_string(long(id));
}

HRESULT DispatchMembers::IdsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // Only names[0] can be a member. Each later name gets DISPID_UNKNOWN and turns the result
        // into DISP_E_UNKNOWNNAME, though ids[0] stays valid if its name was found.
        const DispatchMember* member = i == 0 ? ByName(names[i]) : nullptr;
        ids[i] = member ? member->id : DISPID_UNKNOWN;
        if (!member)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

CallKind DispatchMembers::KindOf(DISPID id, WORD flags) const
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        return CallKind::Put;
    if (flags & DISPATCH_PROPERTYGET) {
        const DispatchMember* member = ById(id);
        // Some callers set DISPATCH_METHOD and DISPATCH_PROPERTYGET together because their syntax
        // does not tell the two apart. The table then decides: a property is a Get, while a method
        // or an unknown id is a Method.
        if (!(flags & DISPATCH_METHOD) || (member && member->property))
            return CallKind::Get;
    }
    return CallKind::Method;
}

const char* CallKindName(CallKind kind)
{
    switch (kind) {
    case CallKind::Get:
        return "propget";
    case CallKind::Put:
        return "propput";
    default:
        return "method";
    }
}

std::vector<const VARIANT*> DeclaredArgs(const DISPPARAMS* params)
{
    std::vector<const VARIANT*> args;
    if (!params)
        return args;
    // For a property put with two indexes, rgvarg is {value, b, a} with cNamedArgs = 1. The first
    // loop adds a and b, the second adds value, giving a, b, value.
    UINT named = params->cNamedArgs;
    // Positional arguments are stored after the named ones, last first.
    for (UINT i = params->cArgs; i > named; --i)
        args.push_back(&params->rgvarg[i - 1]);
    for (UINT i = 0; i < named; ++i)
        args.push_back(&params->rgvarg[named - 1 - i]);
    return args;
}
