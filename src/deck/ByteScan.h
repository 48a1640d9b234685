// Whether a text holds any of a few bytes, for the CSV writer's hot paths: most fields are a few
// dozen bytes, so they are looked at sixteen bytes at a time inline instead of through a call of
// memchr or strpbrk for each field.
//
//   holdsAnyOf<',', '"', '\r', '\n'>(field)   // does the field need quotes?
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varzelun::deck {

template <char... Wanted> bool holdsAnyOf(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto hit = [](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hits = (_mm_cmpeq_epi8(x, _mm_set1_epi8(Wanted)) | ...);
        return _mm_movemask_epi8(hits) != 0;
    };
    if (n >= 16) {
        for (; i + 16 <= n; i += 16) {
            if (hit(p + i)) {
                return true;
            }
        }
        // The last, partial block is read as the text's final sixteen bytes.
        return i < n && hit(p + n - 16);
    }
#endif
    if (n >= 8) {
        // Eight to fifteen bytes: two overlapping words. A byte equal to c makes (x ^ c) have a zero
        // byte, which the classic (v - 0x01..) & ~v & 0x80.. test finds.
        constexpr std::uint64_t Ones = 0x0101010101010101ULL;
        constexpr std::uint64_t Highs = 0x8080808080808080ULL;
        const auto zeroByte = [](std::uint64_t v) { return (v - Ones) & ~v & Highs; };
        const auto wanted = [&](std::uint64_t x) {
            return (zeroByte(x ^ (Ones * static_cast<unsigned char>(Wanted))) | ...) != 0;
        };
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
        return wanted(head) || wanted(tail);
    }
    for (; i < n; ++i) {
        if (((p[i] == Wanted) || ...)) {
            return true;
        }
    }
    return false;
}

} // namespace varzelun::deck
