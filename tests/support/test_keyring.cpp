/*
 * Locks the test keyring by running keyring_daemon.py with --lock through the shell; success means
 * exit status zero.
 */
#include "tests/support/test_keyring.h"

#include <cstdlib>
#include <string>

namespace quillo::test {

bool LockTestKeyring()
{
    const std::string command = std::string("/usr/bin/python3 ") + QUILLO_SOURCE_DIR + "/tests/support/keyring_daemon.py --lock";
    return std::system(command.c_str()) == 0;
}

}  // namespace quillo::test
