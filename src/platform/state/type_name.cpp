/*
 * Turns mangled type names into readable ones for observers and logs.
 */
#include "state/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace morvi {

std::string demangle(const std::type_info &info)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void *)> out(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && out ? std::string(out.get()) : std::string(info.name());
    // File-local classes read as their plain names.
    static const std::string anon = "(anonymous namespace)::";
    // Repeats because template arguments can hold the marker too: "a::(anonymous namespace)::B"
    // becomes "a::B".
    for (auto pos = name.find(anon); pos != std::string::npos; pos = name.find(anon))
        name.erase(pos, anon.size());
    return name;
}

}  // namespace morvi
