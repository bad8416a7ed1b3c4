// The plain-text login server of the older tests: smtp_server.js with one user.
//   node login_server.js USER PASSWORD
'use strict';

const [user, password] = process.argv.slice(2);
if (user === undefined || password === undefined) {
    process.stderr.write('usage: node login_server.js USER PASSWORD\n');
    process.exit(2);
}
process.argv.splice(2, process.argv.length, '--user', user, '--password', password);
require('./smtp_server.js');
