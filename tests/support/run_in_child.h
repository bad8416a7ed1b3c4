#pragma once
// Runs a piece of a test in a child process: for what must not touch the test process itself
// (another user, a mount namespace of its own, a signal or resource limit left at its default).
#include <functional>
#include <string>

namespace quillo::test {

// Runs body in a forked child and returns the text it returned, or a description of how the
// child failed ("child failed: ...").
std::string RunInChild(const std::function<std::string()>& body);

// Runs body as an ordinary user: in a child as "nobody" when the tests run as root (whom
// permission bits do not stop), in this process otherwise.
std::string RunUnprivileged(const std::function<std::string()>& body);

// Runs body in a child with a private mount namespace, so it may mount what it likes; returns
// "skipped" where that is not allowed (not root).
std::string RunWithOwnMounts(const std::function<std::string()>& body);

}  // namespace quillo::test
