// What every varzelun-deck subcommand shares: the usage error, argument checks, the option parser,
// integer parsing, buffered output and escaped texts.
#pragma once

#include "deck/WholeNumber.h"
#include "deck/WordList.h"
#include "jet/Error.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::tools {

using deck::LongHigh;
using deck::LongLow;
using deck::parseInteger;

// Wrong usage: main prints the usage and exits with status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Throws UsageError unless `arguments` has between `least` and `most` entries.
void requireArguments(const std::vector<std::string>& arguments, std::size_t least, std::size_t most);

// One option of a command for parseOptions(): `--name VALUE` or `--name=VALUE` when it takes a value,
// `--name` alone when not. `take` gets the value (empty for a flag) where the option stands on the
// command line, and may throw UsageError for a bad one.
struct OptionRule {
    std::string name;
    bool takesValue = true;
    std::function<void(const std::string& value)> take;
};

// Rules that keep an option's value in `to` (a whole number from `least` to `most`, else UsageError
// as wholeNumberArgument() throws it), or note that a flag was given.
OptionRule textOption(std::string name, std::string& to);
OptionRule textOption(std::string name, std::optional<std::string>& to);
OptionRule wholeNumberOption(std::string name, std::int64_t& to, std::int64_t least, std::int64_t most);
OptionRule wholeNumberOption(std::string name, std::optional<std::int64_t>& to, std::int64_t least, std::int64_t most);
OptionRule flagOption(std::string name, bool& to);
// The options of the commands that read a word list, into `format`: `--columns Word,meaning,-,synonym`
// (the column map, WordList.h; UsageError with parseColumns()'s message for a bad one) and
// `--separator comma|semicolon|tab|C` (UsageError "--separator takes comma, semicolon, tab or one
// character, not 'x'").
OptionRule columnsOption(deck::ListFormat& format);
OptionRule separatorOption(deck::ListFormat& format);

// Parses the options of a command by `rules`, in the order they are given, and returns the other
// arguments (those that do not start with "-", and "-" itself) in order. Throws UsageError
// "unknown option --x" for an option no rule names (a value after "=" is not part of its name),
// "--x needs a value" when an option's value is missing at the end, and "--x takes no value" for a
// flag given one after "=".
//
//   std::string words;
//   bool force = false;
//   const auto positional = parseOptions(arguments, {textOption("--from", words), flagOption("--force", force)});
std::vector<std::string> parseOptions(const std::vector<std::string>& arguments, const std::vector<OptionRule>& rules);

// The one deck file among a command's other arguments; throws UsageError "missing the deck's file
// name" or "more than one deck file named".
const std::string& onlyDeck(const std::vector<std::string>& positional);

// `text` as a whole number from `least` to `most`; throws UsageError "<what> takes a whole number
// from <least> to <most>, not '<text>'" otherwise.
std::int64_t wholeNumberArgument(const std::string& what, const std::string& text, std::int64_t least,
                                 std::int64_t most);

// Collects output in a large buffer and writes it to a stdio stream in big pieces.
class Output {
public:
    explicit Output(std::FILE* stream) : m_stream(stream) { m_buffer.reserve(Capacity); }
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string& buffer() { return m_buffer; }
    // Writes the buffer out once it is large; throws varzelun::Error when the stream fails.
    void drainIfFull() {
        if (m_buffer.size() >= Capacity) {
            flush();
        }
    }
    void flush();
    // Writes what is buffered, then `text`.
    void write(std::string_view text);

private:
    static constexpr std::size_t Capacity = 1 << 18;
    std::FILE* m_stream;
    std::string m_buffer;
};

// Appends `text` to `out` with backslash, TAB, LF and CR written \\, \t, \n and \r, so that a text
// stays one field of one TAB-separated line.
void appendEscaped(std::string_view text, std::string& out);

} // namespace varzelun::tools
