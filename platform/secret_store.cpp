#include "platform/secret_store.h"

#include "platform/session_bus.h"

#include <libsecret/secret.h>

namespace {

// The attributes of one password, exactly these three: no schema name is added, so that an entry
// stored here has the shape of one stored by secret-tool or msmtp, and each replaces the other.
class Attributes {
public:
    Attributes(const std::string& host, const std::string& user)
        : m_table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free))
    {
        g_hash_table_insert(m_table, const_cast<char*>("host"), g_strdup(host.c_str()));
        g_hash_table_insert(m_table, const_cast<char*>("service"), g_strdup("smtp"));
        g_hash_table_insert(m_table, const_cast<char*>("user"), g_strdup(user.c_str()));
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { g_hash_table_unref(m_table); }
    GHashTable* Get() const { return m_table; }

private:
    GHashTable* m_table;
};

// The result of a call that failed with error (freed here) or answered found.
SecretResult Judge(GError* error, bool found)
{
    if (error) {
        g_error_free(error);
        return SecretResult::Unavailable;
    }
    return found ? SecretResult::Done : SecretResult::NotFound;
}

}  // namespace

SecretResult LookupSmtpPassword(const std::string& host, const std::string& user, std::string& password)
{
    if (!SessionBusKnown())
        return SecretResult::Unavailable;
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(nullptr, Attributes(host, user).Get(), nullptr, &error);
    if (found) {
        password = found;
        secret_password_free(found);  // wipes the copy libsecret made
    }
    return Judge(error, found != nullptr);
}

SecretResult StoreSmtpPassword(const std::string& host, const std::string& user, const std::string& password)
{
    if (!SessionBusKnown())
        return SecretResult::Unavailable;
    const std::string label = "SMTP password for " + user + " at " + host;
    GError* error = nullptr;
    gboolean stored = secret_password_storev_sync(nullptr, Attributes(host, user).Get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), password.c_str(), nullptr, &error);
    return Judge(error, stored);
}

SecretResult ClearSmtpPassword(const std::string& host, const std::string& user)
{
    if (!SessionBusKnown())
        return SecretResult::Unavailable;
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(nullptr, Attributes(host, user).Get(), nullptr, &error);
    return Judge(error, removed);
}
