// The end of a call of the package, for the video services: the bytes the
// call batched go to the terminal in one write, and what the call relied on
// (its look for foreign output) holds no longer. Called once a call's last
// video service has returned.
#pragma once

namespace host {

void VideoCallEnded();

}  // namespace host
