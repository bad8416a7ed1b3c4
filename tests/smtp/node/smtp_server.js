// A real SMTP server for the tests (npm's smtp-server) on 127.0.0.1: plain, STARTTLS or implicit
// TLS, with logins (PLAIN, LOGIN, CRAM-MD5) for one user, or token logins (XOAUTH2, OAUTHBEARER)
// checked at an authorization server (token_logins.js).
//
//   node smtp_server.js [options]
//     --tls off|starttls|implicit   how connections are secured (default off)
//     --cert FILE --key FILE        the server's certificate and key (PEM), for starttls and implicit
//     --user NAME --password TEXT   the one login accepted; without them every login is refused
//     --methods LIST                the logins offered, comma-separated (default PLAIN,LOGIN,CRAM-MD5;
//                                   with --oauth-introspect XOAUTH2,OAUTHBEARER)
//     --auth-required               MAIL FROM only after a login
//     --hide-starttls               do not offer STARTTLS
//     --hide-pipelining             do not offer PIPELINING
//     --banner TEXT                 the greeting's text after the server's name
//     --out DIR                     keep what arrives in DIR (below)
//     --oauth-introspect URL        check each token at this introspection endpoint
//     --oauth-client ID:SECRET      the server's own credentials there (default smtp-server:smtp-secret)
//     --oauth-ca FILE               the authority that signed the endpoint's certificate
//     --oauth-scopes LIST           a token must carry one of these, comma-separated (default: the
//                                   SMTP scopes of the mail providers)
//     --oauth-refusal challenge|reply   a refused token gets a 334 with the error as base64 JSON,
//                                   then 535 after the client's answer (default); or 535 at once
//
// It listens on a free port and prints "port N" once it accepts connections; each login attempt
// prints "login METHOD USER ok|refused" (a refused token adds why: "inactive", "scope", "user" or
// "unavailable"). With --out, the n-th accepted message is written as
// DIR/n.eml (the data as received) and DIR/n.env ("from A", one "rcpt A" per recipient, "user U"
// when logged in, "secure yes|no"), n.env last; and every piece of SMTP text the server reads, as
// one read gave it, is appended to DIR/received.log as "plain HEX" or "tls HEX". Bytes of a TLS
// handshake are not SMTP text and are not logged.
// The server stops when its standard input closes, so it never outlives the test that started it.
'use strict';

const fs = require('fs');
const path = require('path');
const { SMTPServer } = require('smtp-server');
const tokenLogins = require('./token_logins');

function parseArguments(argv) {
    const options = { tls: 'off' };
    const flags = { '--auth-required': 'authRequired', '--hide-starttls': 'hideStartTls', '--hide-pipelining': 'hidePipelining' };
    const values = {
        '--tls': 'tls', '--cert': 'cert', '--key': 'key', '--user': 'user', '--password': 'password', '--methods': 'methods', '--out': 'out', '--banner': 'banner',
        '--oauth-introspect': 'oauthIntrospect', '--oauth-client': 'oauthClient', '--oauth-ca': 'oauthCa', '--oauth-scopes': 'oauthScopes', '--oauth-refusal': 'oauthRefusal',
    };
    for (let i = 0; i < argv.length; ++i) {
        if (flags[argv[i]]) {
            options[flags[argv[i]]] = true;
        } else if (values[argv[i]] && i + 1 < argv.length) {
            options[values[argv[i]]] = argv[++i];
        } else {
            process.stderr.write(`smtp_server.js: unknown or incomplete option ${argv[i]}\n`);
            process.exit(2);
        }
    }
    if (!['off', 'starttls', 'implicit'].includes(options.tls) || (options.tls !== 'off' && !(options.cert && options.key))) {
        process.stderr.write('smtp_server.js: --tls starttls|implicit needs --cert and --key\n');
        process.exit(2);
    }
    if (options.methods === undefined)
        options.methods = options.oauthIntrospect ? 'XOAUTH2,OAUTHBEARER' : 'PLAIN,LOGIN,CRAM-MD5';
    return options;
}

const options = parseArguments(process.argv.slice(2));
const tokens = options.oauthIntrospect ? tokenLogins.checker(options) : null;
let stored = 0;

function record(secure, chunk) {
    if (options.out)
        fs.appendFileSync(path.join(options.out, 'received.log'), `${secure ? 'tls' : 'plain'} ${chunk.toString('hex')}\n`);
}

function writeInPlace(file, content) {
    fs.writeFileSync(file + '.tmp', content);
    fs.renameSync(file + '.tmp', file);
}

const server = new SMTPServer({
    secure: options.tls === 'implicit',
    key: options.key ? fs.readFileSync(options.key) : undefined,
    cert: options.cert ? fs.readFileSync(options.cert) : undefined,
    authMethods: options.methods.split(',').filter(Boolean),
    authOptional: !options.authRequired,
    allowInsecureAuth: true, // the client's own policy is under test, not the server's
    disabledCommands: options.tls === 'off' ? ['STARTTLS'] : [],
    hideSTARTTLS: !!options.hideStartTls,
    hidePIPELINING: !!options.hidePipelining,
    banner: options.banner,
    disableReverseLookup: true, // a name look-up of 127.0.0.1 per connection would dwarf what is measured
    logger: false,
    onSecure(socket, session, callback) {
        socket.on('data', (chunk) => record(true, chunk));
        callback();
    },
    onAuth(auth, session, callback) {
        if (auth.method === 'XOAUTH2' || auth.method === 'OAUTHBEARER') {
            if (!tokens)
                return callback(Object.assign(new Error('Error: token logins are not set up'), { responseCode: 535 }));
            return tokens.check(auth, callback, (user, refusal) =>
                process.stdout.write(`login ${auth.method} ${user} ${refusal ? `refused ${refusal}` : 'ok'}\n`));
        }
        const accepted =
            options.user !== undefined &&
            auth.username === options.user &&
            (auth.method === 'CRAM-MD5' ? auth.validatePassword(options.password) : auth.password === options.password);
        process.stdout.write(`login ${auth.method} ${auth.username} ${accepted ? 'ok' : 'refused'}\n`);
        if (!accepted) {
            const error = new Error('Invalid username or password');
            error.responseCode = 535;
            return callback(error);
        }
        return callback(null, { user: auth.username });
    },
    onData(stream, session, callback) {
        const pieces = [];
        stream.on('data', (piece) => pieces.push(piece));
        stream.on('end', () => {
            if (options.out) {
                const base = path.join(options.out, String(++stored));
                const envelope = [`from ${session.envelope.mailFrom ? session.envelope.mailFrom.address : ''}`]
                    .concat(session.envelope.rcptTo.map((r) => `rcpt ${r.address}`))
                    .concat(session.user ? [`user ${session.user}`] : [])
                    .concat([`secure ${session.secure ? 'yes' : 'no'}`]);
                writeInPlace(base + '.eml', Buffer.concat(pieces));
                writeInPlace(base + '.env', envelope.join('\n') + '\n');
            }
            callback();
        });
    },
});

// Plain connections are read from the start; a STARTTLS connection until its upgrade, when
// smtp-server takes the socket's listeners away.
server.server.on('connection', (socket) => {
    if (options.tls !== 'implicit')
        socket.on('data', (chunk) => record(false, chunk));
});
server.on('error', (error) => process.stderr.write(`server error: ${error.message}\n`));
server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`port ${server.server.address().port}\n`);
});

process.stdin.on('end', () => server.close(() => process.exit(0)));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
