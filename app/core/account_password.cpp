/*
 * Keeps passwords for the run in a map keyed by server and user name. One mutex guards the map,
 * since the window's thread and a send's worker thread both use it. Lookups try the map before the
 * secret store. A successful save to the store drops the run copy; a failed one keeps the password
 * in the map.
 */
#include "app/core/account_password.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

using Account = std::pair<std::string, std::string>;  // server, user name

std::map<Account, SecretText>& RunPasswords()
{
    static std::map<Account, SecretText> passwords;
    return passwords;
}

// A send on its worker thread forgets a refused password while the window's thread may look one up.
std::mutex& RunPasswordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool FindRunPassword(const std::string& host, const std::string& user, SecretText& password)
{
    std::lock_guard lock(RunPasswordsMutex());
    auto kept = RunPasswords().find({host, user});
    if (kept == RunPasswords().end())
        return false;
    password = kept->second;
    return true;
}

}  // namespace

SecretResult FindAccountPassword(const std::string& host, const std::string& user, SecretText& password)
{
    if (FindRunPassword(host, user, password))
        return SecretResult::Done;
    return LookupSmtpPassword(host, user, password);
}

void RememberPasswordForRun(const std::string& host, const std::string& user, const SecretText& password)
{
    std::lock_guard lock(RunPasswordsMutex());
    RunPasswords()[{host, user}] = password;
}

void ForgetPasswordForRun(const std::string& host, const std::string& user)
{
    std::lock_guard lock(RunPasswordsMutex());
    RunPasswords().erase({host, user});
}

SecretResult RemoveAccountPassword(const std::string& host, const std::string& user)
{
    // The run copy goes first, so the password leaves memory whatever the secret store answers.
    ForgetPasswordForRun(host, user);
    return ClearSmtpPassword(host, user);
}

SecretResult SaveAccountPassword(const std::string& host, const std::string& user, const SecretText& password)
{
    const SecretResult stored = StoreSmtpPassword(host, user, password);
    // Once stored, the store is the only source, and an older run copy cannot hide a later change
    // there.
    if (stored == SecretResult::Done)
        ForgetPasswordForRun(host, user);
    else
        RememberPasswordForRun(host, user, password);
    return stored;
}
