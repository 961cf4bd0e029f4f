/*
 * Owns a library loaded through the POSIX dlopen interface: open loads it, symbol looks up
 * addresses in it, and destruction unloads it. Failures become causes that carry the loader's own
 * text. Addresses from symbol do not keep the library loaded, so the object must outlive their
 * use.
 */
#include "core/infer/runtimes/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>

#include "base/debug_text.h"

namespace quorlith {
namespace {

// Must directly follow the failed call, because dlerror reports the latest error and clears it. It
// can return null, hence the fallback.
Cause loader_error(const char* fallback) {
  const char* text = dlerror();
  return make_cause(text != nullptr ? text : fallback);
}

}  // namespace

CauseOr<DynamicLibrary> DynamicLibrary::open(const std::string& filename) {
  // c_str() would end at the NUL, and dlopen would then look for a different, shorter name.
  if (filename.find('\0') != std::string::npos) {
    return make_cause("file name contained a NUL byte: " + debug_quote(filename));
  }
  // Drops any older error, so that a text read later belongs to this call.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the symbols from resolving references in libraries loaded later.
  void* handle = dlopen(filename.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return loader_error("could not load the library");
  return DynamicLibrary(handle);
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  // On self-assignment, closing the handle would leave this object holding a closed one.
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = other.handle_;
    // Leaves one owner, so the handle is not closed a second time by the other object's
    // destructor.
    other.handle_ = nullptr;
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

CauseOr<void*> DynamicLibrary::symbol(const char* name) const {
  dlerror();
  void* address = dlsym(handle_, name);
  // A symbol whose address really is null also counts as not found, so callers get a non-null
  // pointer on success.
  if (address == nullptr) return loader_error("symbol not found");
  return address;
}

std::string DynamicLibrary::description() const {
  char handle_text[32];
  std::snprintf(handle_text, sizeof handle_text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle_)));
  std::string text = std::string("Library@") + handle_text;
  link_map* map = nullptr;
  // Without a handle, or when the loader gives no path, the text stays at the handle value alone.
  if (handle_ != nullptr && dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
      map->l_name != nullptr && map->l_name[0] != '\0') {
    text += " from " + debug_quote(map->l_name);
  }
  return text;
}

}  // namespace quorlith
