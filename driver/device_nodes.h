// A kernel driver's device nodes in a directory (gpiochipN, comediN), and
// what to change when one cannot be opened.
#pragma once

#include <string>
#include <vector>

namespace keldax {

// The names `prefix` + a number in `dir`, by number.
std::vector<std::string> NumberedNodes(const std::string &dir, const std::string &prefix);

// A node's owner, group and mode ("owner root:root, mode 600").
std::string NodeAccess(const std::string &path);

}  // namespace keldax
