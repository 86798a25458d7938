// Conversions between COM values and the driver's JSON/UTF-8 world.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "Json.h"

class Journal;

std::string Utf8(const wchar_t* text, int length = -1);
std::string Utf8(const std::wstring& text);
std::string BstrUtf8(BSTR text); // keeps embedded nulls, null BSTR gives ""
std::wstring Wide(const std::string& utf8);
BSTR AllocBstr(const std::string& utf8);

std::string HrText(HRESULT hr); // "0x80004001"
std::string GuidText(REFGUID guid);
std::string IidName(REFIID iid); // a readable name for well-known interfaces

// Records a QueryInterface question and its answer; questions for IUnknown
// are plumbing and are not recorded.
void JournalQueryInterface(Journal& journal, const std::string& object, REFIID iid, HRESULT hr);

// A variant as JSON: strings, numbers, booleans, null; references are
// followed; objects become "<object>".
Json VariantJson(const VARIANT* value);
Json DispParamsJson(const DISPPARAMS* params); // in declaration order

// The text of a variant (following references); false for an empty or
// missing value that has no text.
bool VariantText(const VARIANT* value, std::wstring& text);
// The argument of a declared position (0 = first) from DISPPARAMS, or null.
const VARIANT* DispArg(const DISPPARAMS* params, UINT position);
// Follows VT_BYREF|VT_VARIANT chains to the innermost variant.
const VARIANT* Deref(const VARIANT* value);
