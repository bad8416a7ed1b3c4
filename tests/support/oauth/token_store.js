// Where the authorization server keeps its grants, codes, tokens and sessions: in memory, for the
// life of the process, in the shape oidc-provider asks of a storage adapter. Unlike the library's
// own store it can be searched, so a test can revoke every grant of an account (as a user who
// withdraws the program's access, or changes the password, would) or throw away its access tokens
// (as a server that forgets them early would).
//
// Entries are kept a while past their expiry: the library judges expiry itself, and only an
// expired entry that is still found gets the answers meant for it (expired_token for a device
// code) rather than those for an unknown one.
const KEPT_AFTER_EXPIRY = 10 * 60 * 1000; // ms
const entries = new Map(); // "Model:id" -> { payload, keptUntil (ms since the epoch) }
const byGrant = new Map(); // grantId -> Set of "Model:id" keys issued under that grant
const byUserCode = new Map(); // user code of the device flow -> "DeviceCode:id"
const bySessionUid = new Map(); // session uid -> "Session:id"

function live(key) {
    const entry = entries.get(key);
    if (!entry)
        return undefined;
    if (entry.keptUntil <= Date.now()) {
        entries.delete(key);
        return undefined;
    }
    return entry.payload;
}

function dropGrant(grantId) {
    for (const key of byGrant.get(grantId) || [])
        entries.delete(key);
    byGrant.delete(grantId);
    entries.delete(`Grant:${grantId}`);
}

const GRANTED = new Set(['AccessToken', 'AuthorizationCode', 'RefreshToken', 'DeviceCode', 'BackchannelAuthenticationRequest']);

export class TokenStore {
    constructor(model) {
        this.model = model;
    }

    key(id) {
        return `${this.model}:${id}`;
    }

    async upsert(id, payload, expiresIn) {
        const key = this.key(id);
        entries.set(key, { payload, keptUntil: Date.now() + expiresIn * 1000 + KEPT_AFTER_EXPIRY });
        if (GRANTED.has(this.model) && payload.grantId) {
            if (!byGrant.has(payload.grantId))
                byGrant.set(payload.grantId, new Set());
            byGrant.get(payload.grantId).add(key);
        }
        if (payload.userCode)
            byUserCode.set(payload.userCode, key);
        if (this.model === 'Session' && payload.uid)
            bySessionUid.set(payload.uid, key);
    }

    async find(id) {
        return live(this.key(id));
    }

    async findByUserCode(userCode) {
        const key = byUserCode.get(userCode);
        return key ? live(key) : undefined;
    }

    async findByUid(uid) {
        const key = bySessionUid.get(uid);
        return key ? live(key) : undefined;
    }

    async consume(id) {
        const payload = live(this.key(id));
        if (payload)
            payload.consumed = Math.floor(Date.now() / 1000);
    }

    async destroy(id) {
        entries.delete(this.key(id));
    }

    async revokeByGrantId(grantId) {
        dropGrant(grantId);
    }
}

// Revokes every grant of account (every account when it is empty), with all that was issued
// under them: their refresh tokens are refused with invalid_grant from then on. Returns how many.
export function revokeGrants(account) {
    let count = 0;
    for (const [key, entry] of [...entries]) {
        if (key.startsWith('Grant:') && (!account || entry.payload.accountId === account)) {
            dropGrant(key.slice('Grant:'.length));
            ++count;
        }
    }
    return count;
}

// Forgets the access tokens of account (every account when it is empty) before they expire;
// their refresh tokens stay good. Returns how many.
export function dropAccessTokens(account) {
    let count = 0;
    for (const [key, entry] of [...entries]) {
        if (key.startsWith('AccessToken:') && (!account || entry.payload.accountId === account)) {
            entries.delete(key);
            ++count;
        }
    }
    return count;
}
