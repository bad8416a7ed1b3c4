// Token logins for smtp_server.js, checked as the mail providers check them: each bearer token
// is looked up at the authorization server's introspection endpoint, and a login is accepted
// only for a token that is active, carries one of the SMTP scopes and belongs to the user who
// logs in. smtp-server has XOAUTH2 of its own; OAUTHBEARER is added to it here.
//
// A refused token is answered as the providers answer it: by default with a 334 challenge whose
// text is the error as base64 JSON (XOAUTH2: {"status":"400","schemes":"Bearer","scope":...};
// OAUTHBEARER: {"status":"invalid_token" or "insufficient_scope","scope":...,
// "openid-configuration":...}), and 535 after whatever the client answers (an empty line, or
// the single ^A byte in base64); with --oauth-refusal reply, "535 5.7.3 Authentication
// unsuccessful" at once. An endpoint that cannot be asked gets "454 4.7.0".
'use strict';

const fs = require('fs');
const https = require('https');
const sasl = require('smtp-server/lib/sasl');

// The SMTP scopes of the mail providers, as the test authorization server knows them.
const PROVIDER_SMTP_SCOPES = require('../../support/oauth/smtp_scopes.json');

function smtpError(code, text) {
    return Object.assign(new Error(text), { responseCode: code });
}

// The introspection answer for token, or an Error when the endpoint cannot be asked.
function introspect(endpoint, client, ca, token) {
    return new Promise((resolve) => {
        const body = new URLSearchParams({ token, token_type_hint: 'access_token' }).toString();
        const request = https.request(endpoint, {
            method: 'POST',
            ca,
            timeout: 10000,
            headers: {
                'Content-Type': 'application/x-www-form-urlencoded',
                'Content-Length': Buffer.byteLength(body),
                Authorization: `Basic ${Buffer.from(client).toString('base64')}`,
            },
        }, (response) => {
            const pieces = [];
            response.on('data', (piece) => pieces.push(piece));
            response.on('end', () => {
                try {
                    if (response.statusCode !== 200)
                        throw new Error(`introspection answered ${response.statusCode}`);
                    resolve(JSON.parse(Buffer.concat(pieces).toString('utf8')));
                } catch (error) {
                    resolve(error);
                }
            });
        });
        request.on('timeout', () => request.destroy(new Error('introspection timed out')));
        request.on('error', resolve);
        request.end(body);
    });
}

exports.checker = (options) => {
    const endpoint = options.oauthIntrospect;
    const client = options.oauthClient || 'smtp-server:smtp-secret';
    const ca = options.oauthCa ? fs.readFileSync(options.oauthCa) : undefined;
    const scopes = options.oauthScopes ? options.oauthScopes.split(',').filter(Boolean) : PROVIDER_SMTP_SCOPES;
    const refusal = options.oauthRefusal || 'challenge';
    if (!['challenge', 'reply'].includes(refusal)) {
        process.stderr.write('smtp_server.js: --oauth-refusal is challenge or reply\n');
        process.exit(2);
    }
    const issuer = new URL(endpoint).origin;

    // Why the token does not do for user, or '' when it does.
    function judge(answer, user) {
        if (!answer.active || answer.token_type !== 'Bearer')
            return 'inactive';
        const granted = new Set((answer.scope || '').split(' '));
        if (!scopes.some((scope) => granted.has(scope)))
            return 'scope';
        if (user && user.toLowerCase() !== String(answer.sub).toLowerCase())
            return 'user';
        return '';
    }

    function challenge(method, why) {
        if (method === 'XOAUTH2')
            return { status: '400', schemes: 'Bearer', scope: scopes.join(' ') };
        return {
            status: why === 'scope' ? 'insufficient_scope' : 'invalid_token',
            scope: scopes.join(' '),
            'openid-configuration': `${issuer}/.well-known/openid-configuration`,
        };
    }

    return {
        // Judges auth.accessToken for auth.username and answers smtp-server's onAuth callback;
        // report(user, why) is told the verdict first (why: '' when accepted).
        check(auth, callback, report) {
            introspect(endpoint, client, ca, auth.accessToken).then((answer) => {
                if (answer instanceof Error) {
                    report(auth.username, 'unavailable');
                    return callback(smtpError(454, '4.7.0 Temporary authentication failure'));
                }
                const why = judge(answer, auth.username);
                const user = auth.username || answer.sub;
                report(user, why);
                if (!why)
                    return callback(null, { user });
                if (refusal === 'reply')
                    return callback(smtpError(535, '5.7.3 Authentication unsuccessful'));
                return callback(null, { data: challenge(auth.method, why) });
            });
        },
    };
};

// OAUTHBEARER: "n,a=USER,^Ahost=H^Aport=P^Aauth=Bearer TOKEN^A^A" in base64, as the initial
// response or after an empty 334. The handler works on smtp-server's connection the way its own
// XOAUTH2 does (send, _nextHandler, _server.onAuth, session).
function parseOAuthBearer(text) {
    const match = /^([ny]),(?:a=([^,]*))?,\x01((?:[^\x01]*\x01)*)\x01$/s.exec(text);
    if (!match)
        return null;
    const fields = {};
    for (const pair of match[3].split('\x01').filter(Boolean)) {
        const at = pair.indexOf('=');
        if (at <= 0)
            return null;
        fields[pair.slice(0, at).toLowerCase()] = pair.slice(at + 1);
    }
    const bearer = /^Bearer +(\S+)$/i.exec(fields.auth || '');
    if (!bearer)
        return null;
    const user = (match[2] || '').replace(/=2C/g, ',').replace(/=3D/g, '=');
    return { user, token: bearer[1] };
}

function oauthBearerToken(canAbort, text, callback) {
    text = (text || '').toString().trim();
    if (canAbort && text === '*') {
        this.send(501, 'Authentication aborted');
        return callback();
    }
    const message = parseOAuthBearer(Buffer.from(text, 'base64').toString('utf8'));
    if (!message) {
        this.send(501, 'Error: malformed OAUTHBEARER message');
        return callback();
    }
    this._server.onAuth({ method: 'OAUTHBEARER', username: message.user, accessToken: message.token }, this.session, (error, response) => {
        if (error) {
            this.send(error.responseCode || 535, error.message);
            return callback();
        }
        if (!response.user) {
            // The client answers the challenge with ^A; the exchange then fails.
            this._nextHandler = (answer, next) => {
                this.send(535, '5.7.8 Authentication credentials invalid');
                next();
            };
            this.send(334, Buffer.from(JSON.stringify(response.data || {})).toString('base64'));
            return callback();
        }
        this.session.user = response.user;
        this.session.transmissionType = this._transmissionType();
        this.send(235, 'Authentication successful');
        return callback();
    });
}

sasl.SASL_OAUTHBEARER = function saslOAuthBearer(args, callback) {
    if (args.length > 1) {
        this.send(501, 'Error: syntax: AUTH OAUTHBEARER token');
        return callback();
    }
    if (!args.length) {
        this._nextHandler = oauthBearerToken.bind(this, true);
        this.send(334);
        return callback();
    }
    return oauthBearerToken.call(this, false, args[0], callback);
};
