/*
 * Exercises DosQueryModFromEIP, which turns a code address into a module number, a name and an
 * offset. The tests give it an address inside this program, one inside libc and one that no module
 * holds. The first passes the offset on to the external addr2line, so it needs that tool and a
 * program that still has its symbols.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/control.h"

namespace {

// The test searches addr2line's output for this name, so the two must change together.
__attribute__((noinline)) int LocatedFunction(int x) { return x * 3 + 1; }

uintptr_t AddressOf(int (*f)(int)) { return reinterpret_cast<uintptr_t>(f); }

// Collects standard output only. If the pipe can't be opened the result is empty, and the caller's
// searches then fail with an ordinary message.
std::string OutputOf(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// The offset is what a symbolizer takes: addr2line names the function back.
TEST(DosQueryModFromEIP, OffsetLeadsAddr2lineToTheFunction) {
  uint32_t module = 0, object = 7;
  char name[512];
  uintptr_t offset = 0;
  ASSERT_EQ(DosQueryModFromEIP(&module, &object, sizeof name, name, &offset, AddressOf(LocatedFunction)),
            NO_ERROR);
  EXPECT_EQ(module, 1u) << "the program is the loader's first module";
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%zx", static_cast<size_t>(offset));
  // The pid is spelled out because /proc/self would mean the process that addr2line runs in.
  std::string where = OutputOf("addr2line -f -C -e /proc/" + std::to_string(getpid()) + "/exe " + hex);
  EXPECT_NE(where.find("LocatedFunction"), std::string::npos) << where;
  EXPECT_NE(where.find("module_test.cpp"), std::string::npos) << where;
}

TEST(DosQueryModFromEIP, NamesTheSharedLibraryThatHoldsTheAddress) {
  // A function of libc that no sanitizer runtime puts its own in front of.
  void* libc_address = dlsym(RTLD_DEFAULT, "gnu_get_libc_version");
  ASSERT_NE(libc_address, nullptr);
  uint32_t module = 0, object = 0;
  char name[512];
  uintptr_t offset = 0;
  ASSERT_EQ(DosQueryModFromEIP(&module, &object, sizeof name, name, &offset,
                               reinterpret_cast<uintptr_t>(libc_address)),
            NO_ERROR);
  EXPECT_NE(std::string(name).find("libc.so"), std::string::npos) << name;
  EXPECT_GT(module, 1u);
  // An offset below the absolute address shows that it was taken relative to the library.
  EXPECT_LT(offset, reinterpret_cast<uintptr_t>(libc_address));
}

// However short the room, the name stays inside it, zero byte included.
TEST(DosQueryModFromEIP, NameNeverPassesItsLength) {
  char full[512];
  uint32_t module, object;
  uintptr_t offset;
  ASSERT_EQ(DosQueryModFromEIP(&module, &object, sizeof full, full, &offset, AddressOf(LocatedFunction)),
            NO_ERROR);
  size_t full_length = std::strlen(full);
  ASSERT_GT(full_length, 8u);
  // The last two rooms straddle the exact fit: for a 20-character name, 20 keeps 19 characters and
  // 21 keeps all 20.
  for (uint32_t room : {0u, 1u, 2u, 8u, static_cast<uint32_t>(full_length), static_cast<uint32_t>(full_length + 1)}) {
    std::array<char, 600> buffer;
    buffer.fill('#');
    ASSERT_EQ(DosQueryModFromEIP(&module, &object, room, buffer.data(), &offset, AddressOf(LocatedFunction)),
              NO_ERROR);
    for (size_t i = room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "room " << room << ", byte " << i;
    // With no room not even the zero byte is written, so there is no string to compare.
    if (room == 0) continue;
    size_t kept = std::min<size_t>(room - 1, full_length);
    EXPECT_EQ(std::string(buffer.data()), std::string(full, kept)) << "room " << room;
  }
}

TEST(DosQueryModFromEIP, AddressOutsideEveryModuleFails) {
  // Distinct starting values make a write by the failing call visible.
  uint32_t module = 11, object = 12;
  char name[16] = "untouched";
  uintptr_t offset = 13;
  EXPECT_NE(DosQueryModFromEIP(&module, &object, sizeof name, name, &offset, 16), NO_ERROR);
  EXPECT_EQ(module, 11u);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(offset, 13u);
}

}  // namespace
