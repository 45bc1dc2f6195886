// Whether the test program runs under AddressSanitizer (the sanitizer build,
// gcc's or clang's). A few tests try a smaller case there: the sanitizer
// runs the same code several times slower, and its quarantine of freed
// blocks makes memory figures meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
