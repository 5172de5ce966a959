#pragma once
// A library opened when it is first needed rather than at start: linked the
// usual way, every library is loaded and bound before main() whether or not
// it is used, and most runs use none of the heavy ones.
//
// A library is named by its soname and the Debian package that installs it,
// so that a machine without it hears what to install; it is bound at once
// (RTLD_NOW), kept to itself (RTLD_LOCAL) and never unmapped (RTLD_NODELETE).

#include <memory>
#include <optional>
#include <string>

class SharedLibrary {
public:
    // The library soname ("libsqlite3.so.0"), or no value and *why, the
    // loader's reason and the package: "libsqlite3.so.0: cannot open shared
    // object file: No such file or directory; install the Debian package libsqlite3-0".
    static std::optional<SharedLibrary> Open(const std::string& soname, const std::string& package,
                                             std::string* why = nullptr);

    // Points function at the library's symbol name; false, with *why naming
    // the symbol and the package, when the library lacks it.
    template <typename Function>
    bool Bind(Function*& function, const char* name, std::string* why = nullptr) const
    {
        function = reinterpret_cast<Function*>(Symbol(name, why));
        return function != nullptr;
    }

private:
    struct Closer {
        void operator()(void* handle) const;
    };

    SharedLibrary(void* handle, std::string soname, std::string package);
    void* Symbol(const char* name, std::string* why) const;

    std::unique_ptr<void, Closer> handle_;
    std::string soname_;
    std::string package_;
};

// A library's functions: Functions is a struct of function pointers and bind
// fills it from the library, returning false when a symbol is missing.
template <typename Functions>
struct LoadedLibrary {
    std::optional<SharedLibrary> library;
    Functions functions{};
    std::string problem;  // why it could not be loaded; empty when it was

    template <typename Binder>
    LoadedLibrary(const std::string& soname, const std::string& package, Binder bind)
        : library(SharedLibrary::Open(soname, package, &problem))
    {
        if (library && !bind(*library, functions, &problem))
            library.reset();
    }

    // The functions, or null and *why.
    const Functions* Get(std::string* why) const
    {
        if (library)
            return &functions;
        if (why)
            *why = problem;
        return nullptr;
    }
};

// The functions of the one library that Functions is for, loaded the first
// time they are asked for and kept for the process: a process's libraries are
// the process's, whichever caller needs one first.
template <typename Functions>
const LoadedLibrary<Functions>& LoadOnce(const char* soname, const char* package,
                                         bool (*bind)(const SharedLibrary&, Functions&, std::string*))
{
    static const LoadedLibrary<Functions> library(soname, package, bind);
    return library;
}
