// The desktop plugin keeps its connection between calls and is not made
// for threads: its calls, the message box of a fatal stop included, take
// turns under this lock (desktop_plugin_loader.cpp).
#pragma once

#include <mutex>

namespace host {

std::mutex& PluginTurns();

}  // namespace host
