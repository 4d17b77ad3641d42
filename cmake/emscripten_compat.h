// Forced into every source of the web build. Emscripten 3.1.6 (Debian 12)
// ships libc++ 13, whose <bit> predates std::bit_cast; the compiler's builtin
// is the same operation.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast keeps the size");
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
