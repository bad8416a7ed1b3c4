#pragma once
// The login keyring of a test's own Secret Service (tests/support/with_keyring.sh), as a test
// changes it.

namespace quillo::test {

// Locks the keyring, as a person or the desktop does; true when it is locked. Unlocking it again
// takes the service's prompt, which cannot be shown under with_keyring.sh.
bool LockTestKeyring();

}  // namespace quillo::test
