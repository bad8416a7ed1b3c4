#include "platform/secret_store.h"

#include "platform/dynamic_library.h"
#include "platform/session_bus.h"

#include <libsecret/secret.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// The calls of libsecret (and of GLib, found through it) that the keyring takes. The library is
// loaded at the first use rather than linked, so a program that never asks for a password (a
// send without a login) starts without GLib.
struct Libsecret {
    decltype(&secret_service_search_sync) search = nullptr;
    decltype(&secret_password_storev_sync) store = nullptr;
    decltype(&secret_item_get_locked) locked = nullptr;
    decltype(&secret_item_get_attributes) attributes = nullptr;
    decltype(&secret_item_get_label) label = nullptr;
    decltype(&secret_item_get_secret) secret = nullptr;
    decltype(&secret_item_delete_sync) remove = nullptr;
    decltype(&secret_value_get) valueBytes = nullptr;
    decltype(&secret_value_unref) unrefValue = nullptr;
    decltype(&secret_error_get_quark) secretErrors = nullptr;
    decltype(&g_hash_table_new) newTable = nullptr;
    decltype(&g_hash_table_insert) insert = nullptr;
    decltype(&g_hash_table_lookup) find = nullptr;
    decltype(&g_hash_table_size) tableSize = nullptr;
    decltype(&g_hash_table_unref) unref = nullptr;
    decltype(&g_str_hash) hash = nullptr;
    decltype(&g_str_equal) equal = nullptr;
    decltype(&g_list_free_full) freeList = nullptr;
    decltype(&g_object_unref) unrefObject = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_error_free) freeError = nullptr;

    bool Loaded() const
    {
        return search && store && locked && attributes && label && secret && remove && valueBytes && unrefValue
               && secretErrors && newTable && insert && find && tableSize && unref && hash && equal && freeList
               && unrefObject && free && freeError;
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
        Find(library, "secret_service_search_sync", l.search);
        Find(library, "secret_password_storev_sync", l.store);
        Find(library, "secret_item_get_locked", l.locked);
        Find(library, "secret_item_get_attributes", l.attributes);
        Find(library, "secret_item_get_label", l.label);
        Find(library, "secret_item_get_secret", l.secret);
        Find(library, "secret_item_delete_sync", l.remove);
        Find(library, "secret_value_get", l.valueBytes);
        Find(library, "secret_value_unref", l.unrefValue);
        Find(library, "secret_error_get_quark", l.secretErrors);
        Find(library, "g_hash_table_new", l.newTable);
        Find(library, "g_hash_table_insert", l.insert);
        Find(library, "g_hash_table_lookup", l.find);
        Find(library, "g_hash_table_size", l.tableSize);
        Find(library, "g_hash_table_unref", l.unref);
        Find(library, "g_str_hash", l.hash);
        Find(library, "g_str_equal", l.equal);
        Find(library, "g_list_free_full", l.freeList);
        Find(library, "g_object_unref", l.unrefObject);
        Find(library, "g_free", l.free);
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

// The program's entries: the three attributes, and the schema's name, which libsecret adds as
// xdg:schema when it stores.
const SecretSchema& QuilloSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = kQuilloSecretSchema;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"host", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// How the program labels its entries; entries stored before it added its schema are told by it.
std::string QuilloLabel(const std::string& host, const std::string& user)
{
    return "SMTP password for " + user + " at " + host;
}

// The attributes of one account's password, exactly these three. The table borrows the texts,
// which outlive it.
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

// The entries of any program under the account's attributes (and perhaps more), each unlocked
// where the Secret Service could unlock it, through its prompt; with their secrets when asked.
class Entries {
public:
    Entries(const Libsecret& secret, const std::string& host, const std::string& user, bool withSecrets)
        : m_secret(secret)
    {
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK
                                                          | (withSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
        m_list = secret.search(nullptr, nullptr, Attributes(secret, host, user).Get(), flags, nullptr, &m_error);
        for (GList* at = m_list; at != nullptr; at = at->next)
            m_items.push_back(static_cast<SecretItem*>(at->data));
    }
    Entries(const Entries&) = delete;
    Entries& operator=(const Entries&) = delete;
    ~Entries()
    {
        if (m_error != nullptr)
            m_secret.freeError(m_error);
        m_secret.freeList(m_list, m_secret.unrefObject);
    }
    bool Failed() const { return m_error != nullptr; }
    const std::vector<SecretItem*>& Items() const { return m_items; }

private:
    const Libsecret& m_secret;
    GError* m_error = nullptr;
    GList* m_list = nullptr;
    std::vector<SecretItem*> m_items;
};

// The schema a keyring daemon (gnome-keyring) gives an entry stored without one once it reads the
// entry back from its file: at its start, and whenever the file's time differs from the one it
// last saw, which its own writes can bring about at any moment. Such an entry still has no schema.
constexpr const char* kGenericSecretSchema = "org.freedesktop.Secret.Generic";

// Whether an entry is one the program stored for the account: the account's attributes and the
// program's schema, and nothing more; or, from before the schema, the three alone (with no schema
// or the generic one) and the program's label.
bool IsQuilloEntry(const Libsecret& secret, SecretItem* item, const std::string& host, const std::string& user)
{
    GHashTable* attributes = secret.attributes(item);
    const auto value = [&](const char* name) -> std::optional<std::string> {
        const auto* text = static_cast<const char*>(secret.find(attributes, name));
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    };
    const bool account = value("host") == host && value("service") == "smtp" && value("user") == user;
    const std::optional<std::string> schema = value("xdg:schema");
    const unsigned others = secret.tableSize(attributes) - (schema ? 1 : 0);
    secret.unref(attributes);
    if (!account || others != 3)
        return false;
    if (schema == kQuilloSecretSchema)
        return true;
    if (schema && schema != kGenericSecretSchema)
        return false;
    gchar* label = secret.label(item);
    const bool ours = label != nullptr && label == QuilloLabel(host, user);
    secret.free(label);
    return ours;
}

// The secret of an unlocked entry; false when it has none loaded.
bool ReadSecret(const Libsecret& secret, SecretItem* item, SecretText& password)
{
    SecretValue* value = secret.secret(item);
    if (value == nullptr)
        return false;
    gsize length = 0;
    const gchar* bytes = secret.valueBytes(value, &length);
    password = SecretText(std::string_view(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0));
    secret.unrefValue(value);  // wipes libsecret's copy
    return true;
}

}  // namespace

SecretResult LookupSmtpPassword(const std::string& host, const std::string& user, SecretText& password)
{
    const Libsecret* secret = Reachable();
    if (secret == nullptr)
        return SecretResult::Unavailable;
    const Entries entries(*secret, host, user, true);
    if (entries.Failed())
        return SecretResult::Unavailable;
    // The program's own entry first: the one it stored last, whatever other programs keep.
    for (const bool own : {true, false}) {
        for (SecretItem* item : entries.Items()) {
            if (!secret->locked(item) && IsQuilloEntry(*secret, item, host, user) == own
                && ReadSecret(*secret, item, password))
                return SecretResult::Done;
        }
    }
    return entries.Items().empty() ? SecretResult::NotFound : SecretResult::Locked;
}

SecretResult StoreSmtpPassword(const std::string& host, const std::string& user, const SecretText& password)
{
    const Libsecret* secret = Reachable();
    if (secret == nullptr)
        return SecretResult::Unavailable;
    GError* error = nullptr;
    const gboolean stored = secret->store(&QuilloSchema(), Attributes(*secret, host, user).Get(),
                                          SECRET_COLLECTION_DEFAULT, QuilloLabel(host, user).c_str(),
                                          password.c_str(), nullptr, &error);
    if (error != nullptr) {
        const bool locked = error->domain == secret->secretErrors() && error->code == SECRET_ERROR_IS_LOCKED;
        secret->freeError(error);
        return locked ? SecretResult::Locked : SecretResult::Unavailable;
    }
    return stored ? SecretResult::Done : SecretResult::Unavailable;
}

SecretResult ClearSmtpPassword(const std::string& host, const std::string& user)
{
    const Libsecret* secret = Reachable();
    if (secret == nullptr)
        return SecretResult::Unavailable;
    const Entries entries(*secret, host, user, false);
    if (entries.Failed())
        return SecretResult::Unavailable;
    SecretResult result = SecretResult::NotFound;
    for (SecretItem* item : entries.Items()) {
        if (!IsQuilloEntry(*secret, item, host, user))
            continue;
        if (secret->locked(item)) {
            result = SecretResult::Locked;
            continue;
        }
        GError* error = nullptr;
        if (!secret->remove(item, nullptr, &error)) {
            if (error != nullptr)
                secret->freeError(error);
            return SecretResult::Unavailable;
        }
        if (result == SecretResult::NotFound)
            result = SecretResult::Done;
    }
    return result;
}
