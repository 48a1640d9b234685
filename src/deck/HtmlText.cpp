// HTML fields as plain text (HtmlText.h).
#include "HtmlText.h"

#include "jet/Ascii.h"
#include "jet/WriterText.h"

#include <array>
#include <cstdint>
#include <optional>

namespace varzelun::deck {

namespace {

// Elements that stand on lines of their own: a line break before and after them, never two.
constexpr std::array<std::string_view, 14> BlockElements = {"div", "p",  "li", "tr", "h1", "h2",    "h3",
                                                            "h4",  "h5", "h6", "ul", "ol", "table", "blockquote"};

// The character of the entity `name` (between '&' and ';'), or nullopt for one this does not know.
std::optional<char32_t> entity(std::string_view name) {
    if (name.starts_with('#')) {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const auto digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t code = 0;
        for (const char c : digits) {
            const char lower = jet::lowerAscii(c);
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (hex && lower >= 'a' && lower <= 'f') {
                digit = static_cast<std::uint32_t>(lower - 'a' + 10);
            } else {
                return std::nullopt;
            }
            code = code * (hex ? 16u : 10u) + digit;
        }
        // No NUL (a card cannot hold one), no surrogate, nothing past Unicode.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return std::nullopt;
        }
        return static_cast<char32_t>(code);
    }
    if (name == "amp") {
        return U'&';
    }
    if (name == "lt") {
        return U'<';
    }
    if (name == "gt") {
        return U'>';
    }
    if (name == "quot") {
        return U'"';
    }
    if (name == "apos") {
        return U'\'';
    }
    if (name == "nbsp") {
        return U' ';
    }
    return std::nullopt;
}

} // namespace

std::string plainTextOfHtml(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool breakDue = false;     // a block ended or began: a line break before the next text
    std::string_view skipping; // the element whose content is dropped (style, script), until it ends
    const auto text = [&](std::string_view piece) {
        if (!skipping.empty()) {
            return;
        }
        if (breakDue) {
            out.push_back('\n');
            breakDue = false;
        }
        out.append(piece);
    };
    std::size_t at = 0;
    while (at < html.size()) {
        const char c = html[at];
        if (c == '<' && html.substr(at).starts_with("<!--")) {
            const auto end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const auto close = c == '<' ? html.find('>', at + 1) : std::string_view::npos;
        if (close != std::string_view::npos) {
            auto tag = html.substr(at + 1, close - at - 1);
            at = close + 1;
            const bool closing = tag.starts_with('/');
            if (closing) {
                tag.remove_prefix(1);
            }
            std::size_t length = 0;
            while (length < tag.size() &&
                   ((tag[length] >= 'a' && tag[length] <= 'z') || (tag[length] >= 'A' && tag[length] <= 'Z') ||
                    (tag[length] >= '0' && tag[length] <= '9'))) {
                ++length;
            }
            const std::string name = jet::lowerAscii(std::string(tag.substr(0, length)));
            if (!skipping.empty()) {
                if (closing && name == skipping) {
                    skipping = {};
                }
                continue;
            }
            if (name == "br") {
                out.push_back('\n');
                breakDue = false;
            } else if (name == "style" || name == "script") {
                if (!closing && !tag.ends_with('/')) {
                    skipping = name == "style" ? "style" : "script";
                }
            } else {
                for (const auto block : BlockElements) {
                    if (name == block && !out.empty() && out.back() != '\n') {
                        breakDue = true;
                    }
                }
            }
            continue;
        }
        if (c == '&') {
            const auto semicolon = html.find(';', at + 1);
            if (semicolon != std::string_view::npos && semicolon - at <= 10) {
                if (const auto decoded = entity(html.substr(at + 1, semicolon - at - 1))) {
                    std::string piece;
                    jet::appendUtf8(*decoded, piece);
                    text(piece);
                    at = semicolon + 1;
                    continue;
                }
            }
        }
        // A run of plain text up to the next markup.
        const auto next = html.find_first_of("<&", at + 1);
        const auto end = next == std::string_view::npos ? html.size() : next;
        text(html.substr(at, end - at));
        at = end;
    }
    // A break that ends the field ("text<br>", as editors leave one) ends no line of the card.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

} // namespace varzelun::deck
