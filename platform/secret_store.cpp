#include "platform/secret_store.h"

#include "platform/dynamic_library.h"
#include "platform/session_bus.h"

#include <libsecret/secret.h>

namespace {

// The calls of libsecret (and of GLib, found through it) that the keyring takes. The library is
// loaded at the first use rather than linked, so a program that never asks for a password (a
// send without a login) starts without GLib.
struct Libsecret {
    decltype(&secret_password_lookupv_sync) lookup = nullptr;
    decltype(&secret_password_storev_sync) store = nullptr;
    decltype(&secret_password_clearv_sync) clear = nullptr;
    decltype(&secret_password_free) freePassword = nullptr;
    decltype(&g_hash_table_new) newTable = nullptr;
    decltype(&g_hash_table_insert) insert = nullptr;
    decltype(&g_hash_table_unref) unref = nullptr;
    decltype(&g_str_hash) hash = nullptr;
    decltype(&g_str_equal) equal = nullptr;
    decltype(&g_error_free) freeError = nullptr;

    bool Loaded() const
    {
        return lookup && store && clear && freePassword && newTable && insert && unref && hash && equal && freeError;
    }
};

template <typename Function>
void Find(HMODULE library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
}

const Libsecret& LoadLibsecret()
{
    static const Libsecret loaded = [] {
        Libsecret l;
        // Kept loaded for the rest of the run: GLib cannot be unloaded safely.
        const HMODULE library = LoadLibraryA("libsecret-1.so.0");
        if (library == nullptr)
            return l;
        Find(library, "secret_password_lookupv_sync", l.lookup);
        Find(library, "secret_password_storev_sync", l.store);
        Find(library, "secret_password_clearv_sync", l.clear);
        Find(library, "secret_password_free", l.freePassword);
        Find(library, "g_hash_table_new", l.newTable);
        Find(library, "g_hash_table_insert", l.insert);
        Find(library, "g_hash_table_unref", l.unref);
        Find(library, "g_str_hash", l.hash);
        Find(library, "g_str_equal", l.equal);
        Find(library, "g_error_free", l.freeError);
        return l;
    }();
    return loaded;
}

// The keyring's calls when a session bus is known and libsecret could be loaded; else null.
const Libsecret* Reachable()
{
    if (!SessionBusKnown())
        return nullptr;
    const Libsecret& secret = LoadLibsecret();
    return secret.Loaded() ? &secret : nullptr;
}

// The attributes of one password, exactly these three: no schema name is added, so that an entry
// stored here has the shape of one stored by secret-tool or msmtp, and each replaces the other.
// The table borrows the texts, which outlive it.
class Attributes {
public:
    Attributes(const Libsecret& secret, const std::string& host, const std::string& user)
        : m_secret(secret), m_table(secret.newTable(secret.hash, secret.equal))
    {
        secret.insert(m_table, const_cast<char*>("host"), const_cast<char*>(host.c_str()));
        secret.insert(m_table, const_cast<char*>("service"), const_cast<char*>("smtp"));
        secret.insert(m_table, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { m_secret.unref(m_table); }
    GHashTable* Get() const { return m_table; }

private:
    const Libsecret& m_secret;
    GHashTable* m_table;
};

// The result of a call that failed with error (freed here) or answered found.
SecretResult Judge(const Libsecret& secret, GError* error, bool found)
{
    if (error) {
        secret.freeError(error);
        return SecretResult::Unavailable;
    }
    return found ? SecretResult::Done : SecretResult::NotFound;
}

}  // namespace

SecretResult LookupSmtpPassword(const std::string& host, const std::string& user, std::string& password)
{
    const Libsecret* secret = Reachable();
    if (secret == nullptr)
        return SecretResult::Unavailable;
    GError* error = nullptr;
    gchar* found = secret->lookup(nullptr, Attributes(*secret, host, user).Get(), nullptr, &error);
    if (found) {
        password = found;
        secret->freePassword(found);  // wipes the copy libsecret made
    }
    return Judge(*secret, error, found != nullptr);
}

SecretResult StoreSmtpPassword(const std::string& host, const std::string& user, const std::string& password)
{
    const Libsecret* secret = Reachable();
    if (secret == nullptr)
        return SecretResult::Unavailable;
    const std::string label = "SMTP password for " + user + " at " + host;
    GError* error = nullptr;
    gboolean stored = secret->store(nullptr, Attributes(*secret, host, user).Get(), SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), password.c_str(), nullptr, &error);
    return Judge(*secret, error, stored);
}

SecretResult ClearSmtpPassword(const std::string& host, const std::string& user)
{
    const Libsecret* secret = Reachable();
    if (secret == nullptr)
        return SecretResult::Unavailable;
    GError* error = nullptr;
    gboolean removed = secret->clear(nullptr, Attributes(*secret, host, user).Get(), nullptr, &error);
    return Judge(*secret, error, removed);
}
