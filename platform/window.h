// Window services: just enough of them to show a message box.
#pragma once

#include <cstdint>

using HAB = uint32_t;
using HMQ = uint32_t;
using HWND = uint32_t;

constexpr HWND HWND_DESKTOP = 1;
constexpr uint32_t MB_OK = 0x0000;
constexpr uint32_t MB_ERROR = 0x0040;
constexpr uint32_t MB_MOVEABLE = 0x4000;
constexpr uint32_t MBID_OK = 1;
constexpr uint32_t MBID_ERROR = 0xFFFF;

// 0 when the calling thread cannot use the desktop.
HAB WinInitialize(uint32_t options);
HMQ WinCreateMsgQueue(HAB hab, int32_t queueSize);
// Shows a modal box and returns when the user has closed it: the id of the
// button pressed, or MBID_ERROR when no box could be shown.
uint32_t WinMessageBox(HWND parent, HWND owner, const char* text, const char* title,
                       uint32_t windowId, uint32_t style);
