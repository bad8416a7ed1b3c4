#include "app/core/account_password.h"

#include "platform/secret_store.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

using Account = std::pair<std::string, std::string>;  // server, user name

std::map<Account, std::string>& RunPasswords()
{
    static std::map<Account, std::string> passwords;
    return passwords;
}

// A send on its worker thread forgets a refused password while the window's thread may look one up.
std::mutex& RunPasswordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool FindRunPassword(const std::string& host, const std::string& user, std::string& password)
{
    std::lock_guard lock(RunPasswordsMutex());
    auto kept = RunPasswords().find({host, user});
    if (kept == RunPasswords().end())
        return false;
    password = kept->second;
    return true;
}

}  // namespace

bool FindAccountPassword(const std::string& host, const std::string& user, std::string& password)
{
    return FindRunPassword(host, user, password) || LookupSmtpPassword(host, user, password) == SecretResult::Done;
}

void RememberPasswordForRun(const std::string& host, const std::string& user, const std::string& password)
{
    std::lock_guard lock(RunPasswordsMutex());
    RunPasswords()[{host, user}] = password;
}

void ForgetPasswordForRun(const std::string& host, const std::string& user)
{
    std::lock_guard lock(RunPasswordsMutex());
    RunPasswords().erase({host, user});
}

void RemoveAccountPassword(const std::string& host, const std::string& user)
{
    ClearSmtpPassword(host, user);
    ForgetPasswordForRun(host, user);
}

bool SaveAccountPassword(const std::string& host, const std::string& user, const std::string& password)
{
    if (StoreSmtpPassword(host, user, password) == SecretResult::Done) {
        ForgetPasswordForRun(host, user);
        return true;
    }
    RememberPasswordForRun(host, user, password);
    return false;
}
