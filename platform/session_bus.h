#pragma once
// The desktop session's D-Bus, where the Secret Service lives.

// Whether a session bus can be reached without starting one: an address in the environment, or
// the socket in the user's runtime folder. Without either, GLib would launch a bus daemon of its
// own through X11, left running after the program ends.
bool SessionBusKnown();
