// An OAuth 2.0 authorization server for the tests (npm's oidc-provider) on 127.0.0.1 over TLS:
// the authorization code grant with PKCE (S256) for a public native client whose redirect is
// http://127.0.0.1:ANY-PORT/, the device authorization grant, refresh tokens that rotate (a used
// one is refused with invalid_grant, and the grant it belonged to ends), token introspection and
// revocation. Tokens are opaque. See README.md beside this file.
//
//   node provider.js --cert FILE --key FILE [options]
//     --client-id ID            the public client (default quillo-test)
//     --redirect-uri URI        a registered redirect (repeatable; default http://127.0.0.1/)
//     --password TEXT           the password of every login at the sign-in page (default quillo-test-password)
//     --introspection ID:SECRET the confidential client that introspects (default smtp-server:smtp-secret)
//     --access-ttl SECONDS      lifetime of access tokens (default 3600)
//     --refresh-ttl SECONDS     lifetime of refresh tokens (default 1209600)
//     --device-ttl SECONDS      lifetime of a device code (default 600)
//     --device-interval SECONDS the polling interval the device flow asks for (default 5)
//
// It listens on a free port and prints "ready PORT" once it accepts connections; then one line
// per token request, "token GRANT ok" or "token GRANT ERROR" (GRANT: authorization_code,
// refresh_token, device_code), and one per change made through the routes under /test/:
//   POST /test/revoke-grants[?account=A]        every grant of A (of everyone) ends: "revoked N"
//   POST /test/drop-access-tokens[?account=A]   access tokens are forgotten early: "dropped N"
//   POST /test/lifetimes?access=S&refresh=S&device=S&interval=S   for tokens issued from now on
// Each answers with JSON. The server stops when its standard input closes.
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';

import Provider from 'oidc-provider';

import { devicePages, handleInteraction, renderError } from './pages.js';
import { TokenStore, dropAccessTokens, revokeGrants } from './token_store.js';

// The scopes the mail providers ask for SMTP sending (smtp_scopes.json, which the token SMTP
// server reads too); a request names them in its scope parameter, as each provider expects.
const SMTP_SCOPES = JSON.parse(fs.readFileSync(new URL('./smtp_scopes.json', import.meta.url), 'utf8'));
const DEVICE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code';

function parseArguments(argv) {
    const options = {
        clientId: 'quillo-test',
        redirectUris: [],
        password: 'quillo-test-password',
        introspection: 'smtp-server:smtp-secret',
        access: 3600,
        refresh: 14 * 24 * 3600,
        device: 600,
        interval: 5,
    };
    const values = {
        '--cert': 'cert', '--key': 'key', '--client-id': 'clientId', '--password': 'password', '--introspection': 'introspection',
        '--access-ttl': 'access', '--refresh-ttl': 'refresh', '--device-ttl': 'device', '--device-interval': 'interval',
    };
    for (let i = 0; i < argv.length; ++i) {
        if (argv[i] === '--redirect-uri' && i + 1 < argv.length) {
            options.redirectUris.push(argv[++i]);
        } else if (values[argv[i]] && i + 1 < argv.length) {
            options[values[argv[i]]] = argv[++i];
        } else {
            process.stderr.write(`provider.js: unknown or incomplete option ${argv[i]}\n`);
            process.exit(2);
        }
    }
    if (!options.cert || !options.key || !options.introspection.includes(':')) {
        process.stderr.write('provider.js: needs --cert FILE --key FILE (and --introspection ID:SECRET)\n');
        process.exit(2);
    }
    if (!options.redirectUris.length)
        options.redirectUris.push('http://127.0.0.1/');
    return options;
}

// A count of seconds given as text; undefined unless it is a whole number, 1 or more.
function seconds(text) {
    const value = Number(text);
    return Number.isInteger(value) && value >= 1 ? value : undefined;
}

const options = parseArguments(process.argv.slice(2));
// What a test may change while the server runs (through /test/lifetimes), in seconds.
const lifetimes = {};
for (const name of ['access', 'refresh', 'device', 'interval']) {
    lifetimes[name] = seconds(options[name]);
    if (lifetimes[name] === undefined) {
        process.stderr.write(`provider.js: the ${name} time is a whole number of seconds, 1 or more\n`);
        process.exit(2);
    }
}

// The library's advice for production deployments is not for a test server, and standard
// output carries only the lines above.
for (const name of ['info', 'warn']) {
    const write = console[name];
    console[name] = (...args) => {
        if (!/oidc-provider (NOTICE|WARNING)/.test(String(args[0])))
            write(...args);
    };
}

function say(line) {
    process.stdout.write(`${line}\n`);
}

function configuration() {
    const colon = options.introspection.indexOf(':');
    const signingKey = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey.export({ format: 'jwk' });
    return {
        adapter: TokenStore,
        clients: [
            {
                client_id: options.clientId,
                application_type: 'native',
                token_endpoint_auth_method: 'none',
                grant_types: ['authorization_code', 'refresh_token', DEVICE_GRANT],
                response_types: ['code'],
                redirect_uris: options.redirectUris,
            },
            {
                client_id: options.introspection.slice(0, colon),
                client_secret: options.introspection.slice(colon + 1),
                grant_types: [],
                response_types: [],
                redirect_uris: [],
            },
        ],
        scopes: ['openid', 'offline_access', 'email', 'profile', ...SMTP_SCOPES],
        features: {
            devInteractions: { enabled: false },
            deviceFlow: { enabled: true, ...devicePages },
            // Only the confidential client (the SMTP server's) may look tokens up.
            introspection: { enabled: true, allowedPolicy: async (ctx, client) => client.clientAuthMethod !== 'none' },
            revocation: { enabled: true },
        },
        pkce: { methods: ['S256'], required: () => true },
        // Every sign-in of the public client gets a refresh token, whether it asked for
        // offline_access (Microsoft's way) or not (the others'), and it outlives the browser's session.
        issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
        expiresWithSession: async () => false,
        ttl: {
            AccessToken: () => lifetimes.access,
            RefreshToken: () => lifetimes.refresh,
            DeviceCode: () => lifetimes.device,
            AuthorizationCode: 60,
            IdToken: 3600,
            Interaction: 600,
            Session: 3600,
            Grant: 14 * 24 * 3600,
        },
        findAccount: async (ctx, sub) => ({ accountId: sub, claims: async () => ({ sub, email: sub }) }),
        interactions: { url: async (ctx, interaction) => `/interaction/${interaction.uid}` },
        renderError,
        cookies: { keys: [crypto.randomBytes(32).toString('hex')] },
        jwks: { keys: [{ ...signingKey, kid: 'test', use: 'sig', alg: 'RS256' }] },
    };
}

function grantName(ctx) {
    const type = ctx.oidc?.params?.grant_type || '';
    return type === DEVICE_GRANT ? 'device_code' : type;
}

// The device flow: the polling interval goes into the device authorization response, and a
// poll that comes sooner than it after the last one is answered slow_down, as the flow's
// servers do. (Polls are compared by device code; 10% is allowed for timers.)
const lastPolls = new Map();
function devicePolling(ctx) {
    const route = ctx.oidc?.route;
    if (route === 'device_authorization' && ctx.status === 200 && ctx.body && typeof ctx.body === 'object') {
        ctx.body.interval = lifetimes.interval;
        return;
    }
    if (route !== 'token' || ctx.oidc.params?.grant_type !== DEVICE_GRANT || ctx.body?.error !== 'authorization_pending')
        return;
    const code = ctx.oidc.params.device_code;
    const now = Date.now();
    const last = lastPolls.get(code);
    lastPolls.set(code, now);
    if (last !== undefined && now - last < lifetimes.interval * 900)
        ctx.body = { error: 'slow_down', error_description: 'you are polling too quickly and should back off' };
    say(`token device_code ${ctx.body.error}`);
}

function answer(res, status, body) {
    res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(body));
}

// The routes under /test/: changes a test makes on the server's side.
function handleTestRoute(req, res, url) {
    if (req.method !== 'POST')
        return answer(res, 405, { error: 'POST only' });
    const account = url.searchParams.get('account') || '';
    switch (url.pathname) {
    case '/test/revoke-grants': {
        const revoked = revokeGrants(account);
        say(`revoked ${revoked}`);
        return answer(res, 200, { revoked });
    }
    case '/test/drop-access-tokens': {
        const dropped = dropAccessTokens(account);
        say(`dropped ${dropped}`);
        return answer(res, 200, { dropped });
    }
    case '/test/lifetimes': {
        const changes = Object.keys(lifetimes).filter((name) => url.searchParams.has(name))
            .map((name) => [name, seconds(url.searchParams.get(name))]);
        const wrong = changes.find(([, value]) => value === undefined);
        if (wrong)
            return answer(res, 400, { error: `${wrong[0]} must be a whole number of seconds, 1 or more` });
        Object.assign(lifetimes, Object.fromEntries(changes));
        say(`lifetimes access=${lifetimes.access} refresh=${lifetimes.refresh} device=${lifetimes.device} interval=${lifetimes.interval}`);
        return answer(res, 200, lifetimes);
    }
    default:
        return answer(res, 404, { error: 'no such test route' });
    }
}

const server = https.createServer({ cert: fs.readFileSync(options.cert), key: fs.readFileSync(options.key) });
server.on('error', (error) => {
    process.stderr.write(`provider.js: ${error.message}\n`);
    process.exit(1);
});
server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    const provider = new Provider(`https://127.0.0.1:${port}`, configuration());
    provider.use(async (ctx, next) => {
        await next();
        devicePolling(ctx);
    });
    provider.on('grant.success', (ctx) => say(`token ${grantName(ctx)} ok`));
    provider.on('grant.error', (ctx, error) => {
        if (error.error !== 'authorization_pending') // told after the polling interval is checked
            say(`token ${grantName(ctx)} ${error.error || error.message}`);
    });
    provider.on('server_error', (ctx, error) => process.stderr.write(`provider.js: ${error.stack}\n`));
    const callback = provider.callback();
    server.on('request', (req, res) => {
        const url = new URL(req.url, `https://127.0.0.1:${port}`);
        if (url.pathname.startsWith('/test/'))
            return handleTestRoute(req, res, url);
        if (url.pathname.startsWith('/interaction/')) {
            return handleInteraction(provider, req, res, options.password).catch((error) => {
                res.writeHead(400, { 'Content-Type': 'text/plain' });
                res.end(`sign-in failed: ${error.message}\n`);
            });
        }
        return callback(req, res);
    });
    say(`ready ${port}`);
});

process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
