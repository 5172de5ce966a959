#include "SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace {

std::string LastError()
{
    const char* error = dlerror();
    return error ? error : "unknown error";
}

} // namespace

void SharedLibrary::Closer::operator()(void* handle) const
{
    dlclose(handle);
}

SharedLibrary::SharedLibrary(void* handle, std::string soname, std::string package)
    : handle_(handle), soname_(std::move(soname)), package_(std::move(package))
{
}

std::optional<SharedLibrary> SharedLibrary::Open(const std::string& soname, const std::string& package,
                                                 std::string* why)
{
    dlerror();
    // Never unmapped, even once closed: a library may leave threads of its
    // own (librsvg's filters) that would run on into unmapped code at exit.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        if (why)
            *why = LastError() + "; install the Debian package " + package;
        return std::nullopt;
    }
    return SharedLibrary(handle, soname, package);
}

void* SharedLibrary::Symbol(const char* name, std::string* why) const
{
    dlerror();
    void* symbol = dlsym(handle_.get(), name);
    if (!symbol && why)
        *why = soname_ + " lacks " + name + ": install the Debian package " + package_ + " of this release";
    return symbol;
}
