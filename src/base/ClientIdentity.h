// The client's identity: publisher and game words, the update base address and
// the link-button switch. Immutable after static initialisation.
#pragma once
#include <string>

class CClientIdentity {
public:
    CClientIdentity();
    virtual ~CClientIdentity();

    std::wstring GetPublisher() const { return m_strPublisher; }
    std::wstring GetGameCode() const { return m_strGameCode; }
    std::wstring GetUpdateBaseUrl() const { return m_strUpdateBaseUrl; }
    bool ShowLinkButtons() const { return m_bShowLinkButtons; }

private:
    std::wstring m_strPublisher;
    std::wstring m_strGameCode;
    std::wstring m_strUpdateBaseUrl;
    bool m_bShowLinkButtons;
};

// Defined in ConstantTables.cpp, which fixes the order of the tables.
extern const CClientIdentity theIdentity;
