#pragma once
// Emscripten 3.1.6 ships libc++ 13, which lacks a few C++20 pieces the game uses. This header is put
// before every translation unit of the web build only; with a newer libc++ it adds nothing.
#include <__config>
#include <charconv>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
_LIBCPP_BEGIN_NAMESPACE_STD

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

// Needed by libc++ 14's <coroutine>, which the web build borrows.
struct compare_three_way {
    template <class T, class U>
    constexpr auto operator()(T&& t, U&& u) const {
        return static_cast<T&&>(t) <=> static_cast<U&&>(u);
    }
    using is_transparent = void;
};

// The shortest form that reads back as the same float, as the real overload promises.
inline to_chars_result to_chars(char* first, char* last, float value) {
    char buf[32];
    int n = 0;
    for (int digits = 1; digits <= 9; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, buf, static_cast<size_t>(n));
    return {first + n, errc{}};
}

// libc++ 13 counts file times in __int128, which no to_string overload takes.
inline string to_string(__int128 value) {
    const bool negative = value < 0;
    unsigned __int128 v =
        negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return negative ? "-" + digits : digits;
}

_LIBCPP_END_NAMESPACE_STD
#endif
