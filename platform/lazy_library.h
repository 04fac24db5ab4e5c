#pragma once
// A shared library loaded when one of its functions is first called, so
// that a desk starts without the libraries it may never use (the server's
// client library, the spreadsheet libraries). Each function is defined as
// the library declares it and calls the library's own:
//
//   VELMORIA_LAZY_FUNCTION("libzip.so.4", int, zip_close, (zip_t *z), (z))
//
// A library or function that cannot be found raises an error to the
// operation that needed it.
namespace lazy_library {
// The address of `name` in `library` (a soname), loading the library on
// first use.
void *symbol(const char *library, const char *name);
}

#define VELMORIA_LAZY_FUNCTION(library, ret, name, params, args)                          \
    extern "C" ret name params                                                            \
    {                                                                                     \
        using Function = ret(*) params;                                                  \
        static const Function f = reinterpret_cast<Function>(lazy_library::symbol(library, #name)); \
        return f args;                                                                    \
    }
