#include "app/core/account_password.h"

#include "platform/secret_store.h"

#include <map>
#include <utility>

namespace {

using Account = std::pair<std::string, std::string>;  // server, user name

std::map<Account, std::string>& RunPasswords()
{
    static std::map<Account, std::string> passwords;
    return passwords;
}

}  // namespace

bool FindAccountPassword(const std::string& host, const std::string& user, std::string& password)
{
    auto kept = RunPasswords().find({host, user});
    if (kept != RunPasswords().end()) {
        password = kept->second;
        return true;
    }
    return LookupSmtpPassword(host, user, password) == SecretResult::Done;
}

void RememberPasswordForRun(const std::string& host, const std::string& user, const std::string& password)
{
    RunPasswords()[{host, user}] = password;
}

void ForgetPasswordForRun(const std::string& host, const std::string& user)
{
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
