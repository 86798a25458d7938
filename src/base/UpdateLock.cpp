#include "base/UpdateLock.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

// The running user's SID, as bytes of a SID; empty when it cannot be read.
std::vector<BYTE> UserSid()
{
    CHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

std::wstring SidText(std::vector<BYTE>& sid)
{
    LPWSTR text = nullptr;
    if (sid.empty() || !::ConvertSidToStringSidW(sid.data(), &text))
        return {};
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

// Made by this user, for this user only: owned by the user (which no other
// account can claim without privileges), with access for the user alone.
PSECURITY_DESCRIPTOR UserOnlyDescriptor(const std::wstring& sid)
{
    const std::wstring text = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return nullptr;
    return descriptor;
}

bool OwnedBy(HANDLE object, std::vector<BYTE>& sid)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool same = owner && ::EqualSid(owner, sid.data());
    ::LocalFree(descriptor);
    return same;
}

std::wstring MutexName(const std::wstring& sidText)
{
    return L"Global\\TarnwickUpdate-" + sidText;
}

} // namespace

CUpdateLock::~CUpdateLock()
{
    if (m_bOwned)
        ::ReleaseMutex(m_mutex.Get());
}

std::wstring CUpdateLock::Name()
{
    std::vector<BYTE> sid = UserSid();
    const std::wstring text = SidText(sid);
    return text.empty() ? std::wstring() : MutexName(text);
}

CUpdateLock::State CUpdateLock::TryTake()
{
    if (m_bOwned)
        return State::Taken;
    std::vector<BYTE> sid = UserSid();
    const std::wstring sidText = SidText(sid);
    if (sidText.empty())
        return State::Unguarded;
    PSECURITY_DESCRIPTOR descriptor = UserOnlyDescriptor(sidText);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    m_mutex.Reset(::CreateMutexW(descriptor ? &attributes : nullptr, FALSE, MutexName(sidText).c_str()));
    const DWORD created = ::GetLastError();
    if (descriptor)
        ::LocalFree(descriptor);
    // Denied: another account made it first. Not ours either when it exists
    // with another owner: waiting on a stranger's mutex would let that
    // account keep this user from ever updating.
    if (!m_mutex || (created == ERROR_ALREADY_EXISTS && !OwnedBy(m_mutex.Get(), sid))) {
        m_mutex.Reset();
        return State::Unguarded;
    }
    switch (::WaitForSingleObject(m_mutex.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: // its holder ended without letting go: free now
        m_bOwned = true;
        return State::Taken;
    case WAIT_TIMEOUT:
        return State::HeldElsewhere;
    default:
        m_mutex.Reset();
        return State::Unguarded;
    }
}

bool CUpdateLock::HolderHasLetGo(DWORD ms)
{
    if (!m_mutex || m_bOwned)
        return true;
    const DWORD waited = ::WaitForSingleObject(m_mutex.Get(), ms);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        return waited == WAIT_FAILED;
    ::ReleaseMutex(m_mutex.Get());
    return true;
}
