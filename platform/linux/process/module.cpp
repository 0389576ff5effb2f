// DosQueryModFromEIP: which loaded object holds a code address, through the
// dynamic loader's own records.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "platform/control.h"

namespace host {
namespace {

constexpr uint32_t kInvalidAddress = 487;

// The object's place in the loader's list, 1 for the program itself: small,
// stable while the object stays loaded.
uint32_t ModuleNumber(const link_map* map) {
  uint32_t number = 1;
  for (const link_map* before = map->l_prev; before != nullptr; before = before->l_prev) ++number;
  return number;
}

}  // namespace
}  // namespace host

uint32_t DosQueryModFromEIP(uint32_t* module, uint32_t* object, uint32_t nameLength, char* name,
                            uintptr_t* offset, uintptr_t address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      map == nullptr)
    return host::kInvalidAddress;
  if (module != nullptr) *module = host::ModuleNumber(map);
  // One object per module on this host: the file's address space as a whole.
  if (object != nullptr) *object = 0;
  // Against the load bias, the address a symbolizer (addr2line -e file) takes.
  if (offset != nullptr) *offset = address - map->l_addr;
  if (name != nullptr && nameLength > 0) {
    const char* path = info.dli_fname != nullptr ? info.dli_fname : "";
    size_t length = strnlen(path, nameLength - 1);
    memcpy(name, path, length);
    name[length] = '\0';
  }
  return NO_ERROR;
}
