// Decoding of stored text into UTF-8.
#include "Text.h"

namespace varzelun::jet {

namespace {

void appendCodePoint(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr std::uint32_t Replacement = 0xFFFD;

// Joins UTF-16 code units into code points; holds a high surrogate until its partner arrives.
class Utf16Sink {
public:
    explicit Utf16Sink(std::string& out) : m_out(out) {}
    ~Utf16Sink() { finish(); }
    Utf16Sink(const Utf16Sink&) = delete;
    Utf16Sink& operator=(const Utf16Sink&) = delete;

    void unit(std::uint32_t u) {
        if (m_high != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendCodePoint(0x10000 + ((m_high - 0xD800) << 10) + (u - 0xDC00), m_out);
                m_high = 0;
                return;
            }
            appendCodePoint(Replacement, m_out);
            m_high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            appendCodePoint(Replacement, m_out);
        } else {
            appendCodePoint(u, m_out);
        }
    }
    void finish() {
        if (m_high != 0) {
            appendCodePoint(Replacement, m_out);
            m_high = 0;
        }
    }

private:
    std::string& m_out;
    std::uint32_t m_high = 0;
};

} // namespace

void appendUcs2Text(const std::uint8_t* bytes, std::size_t size, std::string& out) {
    const std::size_t units = size / 2;
    std::size_t i = 0;
    // Fast path for ASCII runs.
    while (i < units && bytes[2 * i + 1] == 0 && bytes[2 * i] < 0x80) {
        out.push_back(static_cast<char>(bytes[2 * i]));
        ++i;
    }
    if (i == units) {
        return;
    }
    Utf16Sink sink(out);
    for (; i < units; ++i) {
        sink.unit(static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
}

void appendJetText(const std::uint8_t* bytes, std::size_t size, std::string& out) {
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
        appendUcs2Text(bytes, size, out);
        return;
    }
    Utf16Sink sink(out);
    bool compressed = true;
    std::size_t i = 2;
    while (i < size) {
        if (bytes[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            sink.unit(bytes[i]);
            ++i;
        } else {
            if (i + 1 >= size) {
                break;
            }
            sink.unit(static_cast<std::uint32_t>(bytes[i] | (bytes[i + 1] << 8)));
            i += 2;
        }
    }
}

} // namespace varzelun::jet
