// Decoding of stored text into UTF-8. This runs for every text of a scan, so the output is written
// through a raw pointer into room reserved up front (three UTF-8 bytes per UTF-16 unit at most, plus
// slack for sixteen-byte vector stores), and the common cases take vector paths on x86-64.
#include "Text.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varzelun::jet {

namespace {

constexpr std::uint32_t Replacement = 0xFFFD;
constexpr std::size_t Slack = 16;

char* putCodePoint(std::uint32_t c, char* p) {
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

bool isSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

std::uint32_t unitAt(const std::uint8_t* bytes, std::size_t i) {
    return static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

// Joins UTF-16 code units into code points; holds a high surrogate until its partner arrives. A
// surrogate pair (two units) becomes four bytes, so three bytes per unit always suffice.
class Utf16Writer {
public:
    explicit Utf16Writer(char* p) : m_p(p) {}

    void unit(std::uint32_t u) {
        if (m_high != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                m_p = putCodePoint(0x10000 + ((m_high - 0xD800) << 10) + (u - 0xDC00), m_p);
                m_high = 0;
                return;
            }
            m_p = putCodePoint(Replacement, m_p);
            m_high = 0;
        }
        if (u < 0x80) {
            *m_p++ = static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            m_p = putCodePoint(Replacement, m_p);
        } else {
            m_p = putCodePoint(u, m_p);
        }
    }
    char* finish() {
        if (m_high != 0) {
            m_p = putCodePoint(Replacement, m_p);
            m_high = 0;
        }
        return m_p;
    }

private:
    char* m_p;
    std::uint32_t m_high = 0;
};

// Grows `out` by `bytes` plus slack and returns where to write; shrink with `finishAt`.
char* reserve(std::string& out, std::size_t bytes) {
    const std::size_t oldSize = out.size();
    out.resize(oldSize + bytes + Slack);
    return out.data() + oldSize;
}

void finishAt(std::string& out, const char* end) {
    out.resize(static_cast<std::size_t>(end - out.data()));
}

#if defined(__x86_64__)
// Eight UTF-16 units below U+0800 (ASCII and the Greek, Cyrillic, Hebrew and Arabic blocks, which is
// what card texts are made of) at a time: each unit becomes a two-byte sequence in its 16-bit lane,
// then one byte shuffle squeezes out the second byte of every ASCII unit. Needs SSSE3, checked once
// at run time.
struct ShuffleTable {
    alignas(16) std::uint8_t masks[256][16];
    std::uint8_t lengths[256];
    ShuffleTable() : masks{}, lengths{} {
        for (unsigned ascii = 0; ascii < 256; ++ascii) {
            unsigned n = 0;
            for (unsigned lane = 0; lane < 8; ++lane) {
                masks[ascii][n++] = static_cast<std::uint8_t>(2 * lane);
                if (((ascii >> lane) & 1u) == 0) {
                    masks[ascii][n++] = static_cast<std::uint8_t>(2 * lane + 1);
                }
            }
            lengths[ascii] = static_cast<std::uint8_t>(n);
            for (; n < 16; ++n) {
                masks[ascii][n] = 0x80; // a zero byte past the output
            }
        }
    }
};

const ShuffleTable& shuffleTable() {
    static const ShuffleTable table;
    return table;
}

// Converts the eight units at `units` to `p` (16 bytes may be stored). Returns the bytes produced,
// or -1 when a unit is U+0800 or above (nothing is produced then).
__attribute__((target("ssse3"))) int eightUnits(const std::uint8_t* units, char* p, const ShuffleTable& table) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(u, _mm_set1_epi16(0x07FF)), _mm_setzero_si128())) != 0xFFFF) {
        return -1;
    }
    const __m128i isAscii = _mm_cmpeq_epi16(_mm_subs_epu16(u, _mm_set1_epi16(0x007F)), _mm_setzero_si128());
    // Lead byte (0xC0 | u >> 6) in the low half of each lane, continuation (0x80 | u & 0x3F) in the high.
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0x00C0));
    const __m128i continuation = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(u, _mm_set1_epi16(0x003F)), 8),
                                              _mm_set1_epi16(static_cast<short>(0x8000)));
    const __m128i lanes =
        _mm_or_si128(_mm_and_si128(isAscii, u), _mm_andnot_si128(isAscii, _mm_or_si128(lead, continuation)));
    const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isAscii, _mm_setzero_si128())));
    const __m128i packed =
        _mm_shuffle_epi8(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(table.masks[ascii])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
    return table.lengths[ascii];
}

bool hasSsse3() {
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

// Up to `count` units without surrogates, one at a time; returns the units done (fewer when a
// surrogate comes, which the general writer must take).
std::size_t plainUnits(const std::uint8_t* bytes, std::size_t count, char*& out) {
    char* p = out;
    std::size_t i = 0;
    for (; i < count; ++i) {
        const std::uint32_t u = unitAt(bytes, i);
        if (u < 0x80) {
            *p++ = static_cast<char>(u);
        } else if (u < 0x800) {
            p[0] = static_cast<char>(0xC0 | (u >> 6));
            p[1] = static_cast<char>(0x80 | (u & 0x3F));
            p += 2;
        } else if (!isSurrogate(u)) {
            p[0] = static_cast<char>(0xE0 | (u >> 12));
            p[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            p[2] = static_cast<char>(0x80 | (u & 0x3F));
            p += 3;
        } else {
            break;
        }
    }
    out = p;
    return i;
}

} // namespace

void appendUcs2Text(const std::uint8_t* bytes, std::size_t size, std::string& out) {
    const std::size_t units = size / 2;
    char* p = reserve(out, 3 * units);
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasSsse3()) {
        const ShuffleTable& table = shuffleTable();
        while (i < units) {
            const std::size_t left = units - i;
            if (left >= 8) {
                const int produced = eightUnits(bytes + 2 * i, p, table);
                if (produced >= 0) {
                    p += produced;
                    i += 8;
                    continue;
                }
                const std::size_t done = plainUnits(bytes + 2 * i, 8, p);
                i += done;
                if (done < 8) {
                    break; // a surrogate
                }
                continue;
            }
            // The last units, zero-padded to eight: each padding unit comes out as one trailing byte.
            alignas(16) std::uint8_t padded[16] = {};
            std::memcpy(padded, bytes + 2 * i, 2 * left);
            const int produced = eightUnits(padded, p, table);
            if (produced >= 0) {
                p += produced - static_cast<int>(8 - left);
                i = units;
            } else {
                i += plainUnits(bytes + 2 * i, left, p);
            }
            break;
        }
    }
#endif
    i += plainUnits(bytes + 2 * i, units - i, p);
    if (i < units) {
        Utf16Writer writer(p);
        for (; i < units; ++i) {
            writer.unit(unitAt(bytes, i));
        }
        p = writer.finish();
    }
    finishAt(out, p);
}

void appendJetText(const std::uint8_t* bytes, std::size_t size, std::string& out) {
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
        appendUcs2Text(bytes, size, out);
        return;
    }
    // Each stored byte yields at most one unit.
    char* p = reserve(out, 3 * size);
    std::size_t i = 2;
    // What writers store: one compressed run of characters U+0001..U+00FF, mostly ASCII. Eight
    // bytes at a time while none has its top bit set and none is the 00 that switches modes.
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, bytes + i, 8);
        if (((x | ((x - Ones) & ~x)) & Highs) != 0) {
            break;
        }
        std::memcpy(p, &x, 8);
        p += 8;
    }
    for (; i < size && bytes[i] != 0; ++i) {
        const std::uint8_t c = bytes[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else {
            p[0] = static_cast<char>(0xC0 | (c >> 6));
            p[1] = static_cast<char>(0x80 | (c & 0x3F));
            p += 2;
        }
    }
    if (i < size) {
        Utf16Writer writer(p);
        bool compressed = true;
        while (i < size) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                writer.unit(bytes[i]);
                ++i;
            } else {
                if (i + 1 >= size) {
                    break;
                }
                writer.unit(static_cast<std::uint32_t>(bytes[i] | (bytes[i + 1] << 8)));
                i += 2;
            }
        }
        p = writer.finish();
    }
    finishAt(out, p);
}

} // namespace varzelun::jet
