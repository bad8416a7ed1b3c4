/*
 * Looks up a Secret Service password through libsecret, which is opened with dlopen on first use
 * instead of being linked. LoadLibsecret resolves the needed libsecret and GLib functions once per
 * run into a static table. LookupKeyringPassword checks that the table is complete, builds the
 * attribute table, runs a synchronous lookup, and copies the result before freeing libsecret's
 * copy. Any piece that is missing makes the lookup report no password.
 */
#include "send/keyring_password.h"

#include "platform/session_bus.h"

#include <libsecret/secret.h>

#include <dlfcn.h>

namespace {

// The calls of libsecret (and of GLib, found through it) that one look-up takes.
struct Libsecret {
    decltype(&secret_password_lookupv_sync) lookup = nullptr;
    decltype(&secret_password_free) freePassword = nullptr;
    decltype(&g_hash_table_new) newTable = nullptr;
    decltype(&g_hash_table_insert) insert = nullptr;
    decltype(&g_hash_table_unref) unref = nullptr;
    decltype(&g_str_hash) hash = nullptr;
    decltype(&g_str_equal) equal = nullptr;
    decltype(&g_error_free) freeError = nullptr;

    // A single unresolved symbol makes the whole table unusable, so a call never goes through a
    // null pointer.
    bool Loaded() const { return lookup && freePassword && newTable && insert && unref && hash && equal && freeError; }
};

template <typename Function>
void Find(void* library, const char* name, Function& function)
{
    // dlsym yields null for a name the library lacks, and Loaded then catches it.
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

const Libsecret& LoadLibsecret()
{
    // The function-local static runs the load only once, thread-safely since C++11; a failed load
    // is remembered for the rest of the run.
    static const Libsecret loaded = [] {
        Libsecret l;
        // Kept loaded for the rest of the run: GLib cannot be unloaded safely.
        void* library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return l;
        Find(library, "secret_password_lookupv_sync", l.lookup);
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

}  // namespace

bool LookupKeyringPassword(const std::string& host, const std::string& user, std::string& password)
{
    // Without a session bus no Secret Service can answer, so the library is not even opened.
    if (!SessionBusKnown())
        return false;
    const Libsecret& secret = LoadLibsecret();
    if (!secret.Loaded())
        return false;
    // Exactly these three attributes and no schema name, as secret-tool and msmtp store them.
    GHashTable* attributes = secret.newTable(secret.hash, secret.equal);
    // A table made without destroy functions stores these pointers as they are and frees nothing,
    // so it is released before host and user go out of scope.
    secret.insert(attributes, const_cast<char*>("host"), const_cast<char*>(host.c_str()));
    secret.insert(attributes, const_cast<char*>("service"), const_cast<char*>("smtp"));
    secret.insert(attributes, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
    GError* error = nullptr;
    gchar* found = secret.lookup(nullptr, attributes, nullptr, &error);
    secret.unref(attributes);
    // The error is only freed: a failed lookup is treated like a missing password.
    if (error != nullptr)
        secret.freeError(error);
    if (found == nullptr)
        return false;
    password = found;
    secret.freePassword(found);  // wipes libsecret's copy
    return true;
}
