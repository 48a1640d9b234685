// Shared helpers of the varzelun-deck subcommands.
#include "ToolSupport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace varzelun::tools {

// Both bounds are inclusive, so equal bounds demand an exact count, as set does with 6 and 6. With
// 1 and 2, as schema passes, no argument is too few and three are too many. Commands index their
// arguments without further checks, so this call has to come first.
void requireArguments(const std::vector<std::string>& arguments, std::size_t least, std::size_t most) {
    if (arguments.size() < least) {
        throw UsageError("missing arguments");
    }
    if (arguments.size() > most) {
        throw UsageError("too many arguments");
    }
}

OptionRule textOption(std::string name, std::string& to) {
    // The rule holds a reference to the caller's variable, which must outlive the parseOptions()
    // call. An option given twice overwrites it, so the last one counts.
    return {std::move(name), true, [&to](const std::string& value) { to = value; }};
}

OptionRule textOption(std::string name, std::optional<std::string>& to) {
    // Without the option the variable stays as the caller left it, so an empty optional tells "not
    // given" from an empty text such as --name= gives.
    return {std::move(name), true, [&to](const std::string& value) { to = value; }};
}

OptionRule wholeNumberOption(std::string name, std::int64_t& to, std::int64_t least, std::int64_t most) {
    // The name is copied, not moved, because the lambda needs it again for its message; the
    // members are initialised in order, so moving it here would leave the capture an empty name.
    return {name, true,
            [name, &to, least, most](const std::string& value) { to = wholeNumberArgument(name, value, least, most); }};
}

OptionRule wholeNumberOption(std::string name, std::optional<std::int64_t>& to, std::int64_t least, std::int64_t most) {
    return {name, true,
            [name, &to, least, most](const std::string& value) { to = wholeNumberArgument(name, value, least, most); }};
}

OptionRule flagOption(std::string name, bool& to) {
    // A flag's rule ignores its argument: parseOptions() passes an empty text.
    return {std::move(name), false, [&to](const std::string&) { to = true; }};
}

OptionRule columnsOption(deck::ListFormat& format) {
    return {"--columns", true, [&format](const std::string& value) {
                try {
                    format.columns = deck::parseColumns(value);
                } catch (const Error& error) {
                    // An Error would reach main as a failure with status 1; rethrown as
                    // UsageError, a bad map also prints the usage and ends with status 2.
                    throw UsageError(std::string("--columns: ") + error.what());
                }
            }};
}

OptionRule separatorOption(deck::ListFormat& format) {
    return {"--separator", true, [&format](const std::string& value) {
                if (value == "comma") {
                    format.separator = ',';
                } else if (value == "semicolon") {
                    format.separator = ';';
                } else if (value == "tab") {
                    format.separator = '\t';
                } else if (value.size() == 1 && value != "\"" && value != "\n" && value != "\r") {
                    // The size counts bytes, so "|" is accepted but the two-byte UTF-8 Arabic
                    // comma is not.
                    format.separator = value[0];
                } else {
                    throw UsageError("--separator takes comma, semicolon, tab or one character, not '" + value + "'");
                }
            }};
}

std::vector<std::string> parseOptions(const std::vector<std::string>& arguments, const std::vector<OptionRule>& rules) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A negative number such as -3 counts as an option here; it can only be given as an
        // option's value.
        if (!argument.starts_with("-") || argument == "-") {
            positional.push_back(argument);
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Only the first "=" splits: --from=a=b gives the name --from and the value a=b. An
        // argument with a single dash is looked up whole.
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& r) { return r.name == name; });
        if (rule == rules.end()) {
            throw UsageError("unknown option " + name);
        }
        if (!rule->takesValue) {
            if (value) {
                throw UsageError(name + " takes no value");
            }
            rule->take({});
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                throw UsageError(name + " needs a value");
            }
            // The next argument is taken whatever it looks like, so --ltime -3 works; advancing i
            // keeps it from being parsed again.
            value = arguments[++i];
        }
        rule->take(*value);
    }
    return positional;
}

const std::string& onlyDeck(const std::vector<std::string>& positional) {
    if (positional.size() != 1) {
        throw UsageError(positional.empty() ? "missing the deck's file name" : "more than one deck file named");
    }
    // The reference points into the caller's vector and is valid only as long as that vector lives
    // unchanged.
    return positional.front();
}

std::int64_t wholeNumberArgument(const std::string& what, const std::string& text, std::int64_t least,
                                 std::int64_t most) {
    const auto value = parseInteger(text);
    if (!value || *value < least || *value > most) {
        throw UsageError(what + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                         ", not '" + text + "'");
    }
    return *value;
}

// A destructor must not throw, so a failed write goes unreported here; commands call flush()
// before they return to hear of it. After an exception, this still writes what was collected.
Output::~Output() {
    if (!m_buffer.empty()) {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream);
    }
    std::fflush(m_stream);
}

void Output::flush() {
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream) != m_buffer.size()) {
        // Emptied before the throw, or the destructor would write the same bytes again.
        m_buffer.clear();
        throw Error(std::string("cannot write the output: ") + std::strerror(errno));
    }
    m_buffer.clear();
}

void Output::write(std::string_view text) {
    // What was buffered earlier goes first to keep the order; the text itself then bypasses the
    // buffer without being copied.
    flush();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_stream) != text.size()) {
        throw Error(std::string("cannot write the output: ") + std::strerror(errno));
    }
}

void appendEscaped(std::string_view text, std::string& out) {
    // Going byte by byte suits UTF-8, where no byte of a multi-byte character equals one of these
    // ASCII characters. The backslash is escaped too, so a typed backslash and t stay distinct
    // from a real TAB.
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

} // namespace varzelun::tools
