// The pages a user meets at the authorization server: sign-in (any login name, one password),
// consent (Allow or Deny), the device flow's code entry and confirmation, and errors. Plain HTML
// forms without scripts or outside resources, so a scripted browser can complete them and
// nothing is fetched from beyond loopback.

function escape(text) {
    return String(text ?? '').replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title, body) {
    return `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>${escape(title)}</title></head>
<body><h1>${escape(title)}</h1>
${body}
</body></html>
`;
}

function readForm(req) {
    return new Promise((resolve, reject) => {
        const pieces = [];
        req.on('data', (piece) => pieces.push(piece));
        req.on('end', () => resolve(new URLSearchParams(Buffer.concat(pieces).toString('utf8'))));
        req.on('error', reject);
    });
}

function send(res, status, html) {
    res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(html);
}

function loginPage(uid, loginHint, error) {
    return page('Sign in', `${error ? `<p class="error">${escape(error)}</p>\n` : ''}<form method="post" action="/interaction/${escape(uid)}/login">
<input type="text" name="login" value="${escape(loginHint)}">
<input type="password" name="password">
<button type="submit">Sign in</button>
</form>
<form method="post" action="/interaction/${escape(uid)}/abort"><button type="submit">Cancel</button></form>`);
}

function consentPage(uid, clientId, account, scopes) {
    const items = scopes.map((scope) => `<li>${escape(scope)}</li>`).join('\n');
    return page('Allow access', `<p>${escape(clientId)} asks to act for ${escape(account)}:</p>
<ul>
${items}
</ul>
<form method="post" action="/interaction/${escape(uid)}/consent">
<button type="submit" name="decision" value="allow">Allow</button>
<button type="submit" name="decision" value="deny">Deny</button>
</form>`);
}

// Serves /interaction/UID (GET: the page the interaction needs) and its forms
// (POST /interaction/UID/login|consent|abort). password is the one every login must give.
export async function handleInteraction(provider, req, res, password) {
    const [, , uid, action] = new URL(req.url, 'https://x').pathname.split('/');
    const details = await provider.interactionDetails(req, res);
    if (details.uid !== uid)
        return send(res, 400, page('Sign-in failed', '<p>This sign-in page is out of date.</p>'));
    const { prompt, params, session, grantId } = details;

    if (req.method === 'GET' && !action) {
        if (prompt.name === 'login')
            return send(res, 200, loginPage(uid, params.login_hint, ''));
        const scopes = (params.scope || '').split(' ').filter(Boolean);
        return send(res, 200, consentPage(uid, params.client_id, session?.accountId, scopes));
    }
    if (req.method !== 'POST')
        return send(res, 405, page('Sign-in failed', '<p>Not a form of this page.</p>'));

    const form = await readForm(req);
    if (action === 'abort' || (action === 'consent' && form.get('decision') === 'deny')) {
        return provider.interactionFinished(req, res, {
            error: 'access_denied',
            error_description: 'The user did not allow access',
        }, { mergeWithLastSubmission: false });
    }
    if (action === 'login' && prompt.name === 'login') {
        const login = (form.get('login') || '').trim();
        if (!login || form.get('password') !== password)
            return send(res, 200, loginPage(uid, login, 'Wrong login name or password.'));
        return provider.interactionFinished(req, res, { login: { accountId: login } }, { mergeWithLastSubmission: false });
    }
    if (action === 'consent' && prompt.name === 'consent' && form.get('decision') === 'allow') {
        const grant = grantId
            ? await provider.Grant.find(grantId)
            : new provider.Grant({ accountId: session.accountId, clientId: params.client_id });
        if (prompt.details.missingOIDCScope)
            grant.addOIDCScope(prompt.details.missingOIDCScope.join(' '));
        if (prompt.details.missingOIDCClaims)
            grant.addOIDCClaims(prompt.details.missingOIDCClaims);
        for (const [indicator, scopes] of Object.entries(prompt.details.missingResourceScopes || {}))
            grant.addResourceScope(indicator, scopes.join(' '));
        return provider.interactionFinished(req, res, { consent: { grantId: await grant.save() } }, { mergeWithLastSubmission: true });
    }
    return send(res, 400, page('Sign-in failed', '<p>That form does not belong to this step.</p>'));
}

// The device flow's own pages, given to oidc-provider as features.deviceFlow helpers: it puts
// its forms (with their hidden fields) into them.
export const devicePages = {
    async userCodeInputSource(ctx, form, out, err) {
        const said = err ? `<p class="error">${escape(out?.error_description || err.message)}</p>\n` : '';
        ctx.body = page('Enter the code', `${said}${form}\n<button type="submit" form="op.deviceInputForm">Continue</button>`);
    },
    async userCodeConfirmSource(ctx, form, client, deviceInfo, userCode) {
        ctx.body = page('Confirm the device', `<p>${escape(client.clientId)} shows the code <code>${escape(userCode)}</code>.</p>
${form}
<button type="submit" form="op.deviceConfirmForm">Continue</button>
<button type="submit" form="op.deviceConfirmForm" name="abort" value="yes">Abort</button>`);
    },
    async successSource(ctx) {
        ctx.body = page('Signed in', '<p>The device is signed in; this page can be closed.</p>');
    },
};

// Errors shown in the browser (a bad client id, a redirect address not registered, ...).
export async function renderError(ctx, out) {
    ctx.type = 'html';
    ctx.body = page('Sign-in failed', `<p class="error" id="error">${escape(out.error)}</p>
<p id="error_description">${escape(out.error_description)}</p>`);
}
