// Shared helpers of the varzelun-deck subcommands.
#include "ToolSupport.h"

#include <charconv>
#include <cstring>

namespace varzelun::tools {

void requireArguments(const std::vector<std::string>& arguments, std::size_t least, std::size_t most) {
    if (arguments.size() < least) {
        throw UsageError("missing arguments");
    }
    if (arguments.size() > most) {
        throw UsageError("too many arguments");
    }
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

Output::~Output() {
    if (!m_buffer.empty()) {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream);
    }
    std::fflush(m_stream);
}

void Output::flush() {
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream) != m_buffer.size()) {
        m_buffer.clear();
        throw Error(std::string("cannot write the output: ") + std::strerror(errno));
    }
    m_buffer.clear();
}

void appendCsvField(std::string_view field, bool quoteEmpty, std::string& out) {
    bool quote = field.empty() && quoteEmpty;
    for (char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace varzelun::tools
