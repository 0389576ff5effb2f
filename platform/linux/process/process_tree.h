// Walking up the process tree through /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The parent of `pid`, or 0 when it is unknown or `pid` is the root.
pid_t ParentProcess(pid_t pid);

// `pid` and its ancestors, nearest first.
std::vector<pid_t> ProcessAndAncestors(pid_t pid);

// The session of process `pid` now; 0 when it is gone (or `pid` is 0).
uint32_t SessionOf(uint32_t pid);

// Seconds since `pid` started; negative when unknown.
double ProcessAge(pid_t pid);

// The value of `name` in the environment `pid` was started with; empty when
// unset or unreadable.
std::string EnvironmentOf(pid_t pid, const std::string& name);

}  // namespace host
