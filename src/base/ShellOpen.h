// The one way the client opens a link in the player's browser.
#pragma once
#include <functional>
#include <string>

// Hands `link` to the shell's "OPEN" verb.
void ShellOpen(const std::wstring& link);

// Opens `link` with `open` (the shell unless a test records instead) when it
// is a web address; anything else, however it came (the manifest, a build
// setting), is refused. True when the link was handed on.
bool OpenWebLink(const std::wstring& link, const std::function<void(const std::wstring&)>& open = ShellOpen);
