#include "platform/linux/wayland/message_box.h"

namespace host {

bool ShowMessageBox(std::string_view, std::string_view) { return false; }

}  // namespace host
