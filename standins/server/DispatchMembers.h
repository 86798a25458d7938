// A name table for an automation interface without a type library: the
// members' names and dispatch identifiers, for GetIDsOfNames, for telling a
// property read from a method call, and for readable journal entries.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

struct DispatchMember {
    const char* name;
    DISPID id;
    bool property;
};

enum class CallKind { Method, Get, Put };

class DispatchMembers {
public:
    DispatchMembers(const DispatchMember* members, size_t count) : m_members(members), m_count(count) {}

    const DispatchMember* ById(DISPID id) const;
    const DispatchMember* ByName(const wchar_t* name) const; // case-insensitive, as automation names are
    std::string Name(DISPID id) const;                       // "dispid 123" for an unknown member

    // GetIDsOfNames: the first name is the member; further names (argument
    // names) are not known.
    HRESULT IdsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;

    CallKind KindOf(DISPID id, WORD flags) const;

private:
    const DispatchMember* m_members;
    size_t m_count;
};

const char* CallKindName(CallKind kind);
// The arguments of an Invoke in declaration order (named arguments, such as
// the value of a property put, stay where DISPPARAMS has them: last).
std::vector<const VARIANT*> DeclaredArgs(const DISPPARAMS* params);
