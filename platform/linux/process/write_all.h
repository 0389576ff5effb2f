// The one write loop of the host: the whole buffer, resumed after signals
// and short writes.
#pragma once

#include <cstddef>

namespace host {

// Answers 0 when every byte was written, else the errno that stopped it
// (EIO where write made no progress). `written` gets what did reach fd.
int WriteAll(int fd, const void* data, size_t length, size_t& written);

}  // namespace host
