// The text form of the player's external interface: the requests the client
// sends to a movie and the string value it reads out of a movie's reply or
// request. Plain text work, so it builds and is tested natively.
#pragma once
#include <string>

// "<invoke name=\"NAME\" returntype=\"xml\"><arguments></arguments></invoke>"
std::wstring BuildMovieRequest(const std::wstring& functionName);
// The same with one string argument, its "&", "<" and ">" written as
// entities so that the movie receives exactly `argument`.
std::wstring BuildMovieRequest(const std::wstring& functionName, const std::wstring& argument);

// The content of the first string element of a movie's XML text. The reply
// is not parsed as XML: the value runs from just after the first "<string>"
// to the first "</string>" after it, and is empty without a closing tag.
// Without any "<string>" the search starts after the text's first 7
// characters (the player's reply to a call without a string value).
// With `decodeLineBreaks`, backslash + "n" becomes a line break. Then the
// player's escapes are undone (see DecodeXmlEntities), so "Tom & Jerry"
// arrives as the movie wrote it.
std::wstring ExtractStringValue(const std::wstring& text, bool decodeLineBreaks);

// The five predefined XML entities and numeric character references
// ("&#38;", "&#x26;") as the characters they stand for; a code point above
// 0xFFFF becomes its UTF-16 pair. Anything else that starts with "&" (an
// unknown name, a reference to 0, a surrogate or past 0x10FFFF, no ";")
// stays as it is.
std::wstring DecodeXmlEntities(const std::wstring& text);
