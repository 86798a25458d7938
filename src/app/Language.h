// The client's 46 user-interface texts. Immutable after static initialisation.
#pragma once
#include <array>
#include <string>

class CLanguage {
public:
    static constexpr int kTextCount = 46;

    CLanguage();
    virtual ~CLanguage();

    // Indices are not validated: every caller passes one of the constants.
    std::wstring GetText(int index) const { return m_texts[index]; }

private:
    std::array<std::wstring, kTextCount> m_texts;
};

extern const CLanguage theLanguage;
