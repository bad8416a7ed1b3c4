/*
 * Decides only from two environment variables and one stat, never connecting to or starting a bus.
 */
#include "platform/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

bool SessionBusKnown()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}
