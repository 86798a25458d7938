// Dispatch identifiers of the events the client sinks from its two controls:
// the WebBrowser's DWebBrowserEvents2 and the Flash player's events.
#pragma once

namespace BrowserEvent {
inline constexpr long BeforeNavigate2 = 250;
inline constexpr long NewWindow2 = 251;
inline constexpr long NavigateComplete2 = 252;
inline constexpr long DocumentComplete = 259;
inline constexpr long NavigateError = 271;
inline constexpr long NewWindow3 = 273;
} // namespace BrowserEvent

namespace FlashEvent {
inline constexpr long FSCommand = 150;
inline constexpr long FlashCall = 197;
} // namespace FlashEvent
