// Decoding of stored text into UTF-8. The output is written through a raw pointer into space reserved
// up front (at most three UTF-8 bytes per UTF-16 unit), since this runs for every text of a scan.
#include "Text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varzelun::jet {

namespace {

constexpr std::uint32_t Replacement = 0xFFFD;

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
    bool idle() const { return m_high == 0; }
    char* position() const { return m_p; }
    void setPosition(char* p) { m_p = p; }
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

// Grows `out` by the worst case for `units` code units and returns where to write.
char* reserve(std::string& out, std::size_t units, std::size_t& oldSize) {
    oldSize = out.size();
    out.resize(oldSize + 3 * units);
    return out.data() + oldSize;
}

#if defined(__x86_64__)
// Eight UTF-16 units below U+0800 at a time (ASCII and the Greek, Cyrillic, Hebrew and Arabic
// blocks, which is what card texts are made of): each becomes a two-byte sequence, then the second
// byte of each ASCII unit is squeezed out with one byte shuffle. Returns the units consumed (a
// multiple of 8); the caller finishes the rest. Needs SSSE3, checked once at run time.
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
                masks[ascii][n] = 0x80; // zero byte, beyond the output length
            }
        }
    }
};

__attribute__((target("ssse3"))) std::size_t ucs2BelowU800(const std::uint8_t* bytes, std::size_t units, char*& out) {
    static const ShuffleTable table;
    const __m128i limit = _mm_set1_epi16(0x07FF);
    const __m128i asciiLimit = _mm_set1_epi16(0x007F);
    const __m128i low6 = _mm_set1_epi16(0x003F);
    const __m128i lead = _mm_set1_epi16(0x00C0);
    const __m128i continuation = _mm_set1_epi16(static_cast<short>(0x8000));
    std::size_t i = 0;
    char* p = out;
    for (; i + 8 <= units; i += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(u, limit), _mm_setzero_si128())) != 0xFFFF) {
            break; // a unit of U+0800 or above: three-byte sequences and surrogates go the slow way
        }
        const __m128i isAscii = _mm_cmpeq_epi16(_mm_subs_epu16(u, asciiLimit), _mm_setzero_si128());
        // Lead byte (0xC0 | u >> 6) in the low half of each lane, continuation (0x80 | u & 0x3F) in the high.
        const __m128i twoBytes = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(u, 6), lead),
                                              _mm_or_si128(_mm_slli_epi16(_mm_and_si128(u, low6), 8), continuation));
        const __m128i lanes = _mm_or_si128(_mm_and_si128(isAscii, u), _mm_andnot_si128(isAscii, twoBytes));
        const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(isAscii, _mm_setzero_si128())));
        const __m128i packed =
            _mm_shuffle_epi8(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(table.masks[ascii])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
        p += table.lengths[ascii];
    }
    out = p;
    return i;
}

bool hasSsse3() {
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

} // namespace

void appendUcs2Text(const std::uint8_t* bytes, std::size_t size, std::string& out) {
    const std::size_t units = size / 2;
    std::size_t oldSize = 0;
    // Room for three bytes a unit; the vector path may store up to 16 bytes for 8 units.
    Utf16Writer writer(reserve(out, units, oldSize));
    std::size_t i = 0;
    while (i < units) {
#if defined(__x86_64__)
        if (units - i >= 8 && writer.idle() && hasSsse3()) {
            char* p = writer.position();
            const std::size_t done = ucs2BelowU800(bytes + 2 * i, units - i, p);
            writer.setPosition(p);
            i += done;
            if (done > 0) {
                continue;
            }
        }
#endif
        // Eight units (or the rest) one at a time, then back to the vector path.
        const std::size_t end = units - i < 8 ? units : i + 8;
        for (; i < end; ++i) {
            writer.unit(static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        }
    }
    out.resize(static_cast<std::size_t>(writer.finish() - out.data()));
}

void appendJetText(const std::uint8_t* bytes, std::size_t size, std::string& out) {
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
        appendUcs2Text(bytes, size, out);
        return;
    }
    // Each stored byte yields at most one unit.
    std::size_t oldSize = 0;
    char* p = reserve(out, size, oldSize);
    std::size_t i = 2;
    // What writers store: one compressed run of characters U+0001..U+00FF, mostly ASCII.
#if defined(__x86_64__)
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(x) != 0 || _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) != 0) {
            break; // a non-ASCII byte or a mode toggle: the byte loop below takes over
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
        p += 16;
    }
#endif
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
    out.resize(static_cast<std::size_t>(writer.finish() - out.data()));
}

} // namespace varzelun::jet
