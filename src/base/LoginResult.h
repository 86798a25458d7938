// What the login hands the game window: the game movie's address and the
// user data the login's support movie delivered. An empty address means the
// login ended without a game (the player closed it).
#pragma once
#include <string>

struct LoginResult {
    std::wstring gameAddress;
    std::wstring userData;
};
