// KWordQuiz's and Parley's files through Expat (KvtmlReader.h). Expat calls back for each element and
// run of text; the entries it completes wait in a queue until next() hands them out, and the file is
// parsed a block further only when the queue is empty.
#include "KvtmlReader.h"

#include <expat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>

namespace varzelun::deck {

namespace {

// Also the measure of the file's end: next() takes a read shorter than this for the last block. It
// is an int because Expat counts bytes in int.
constexpr int BlockSize = 1 << 20;

// Where end() puts the text it has gathered. While the slot is None, characters() drops what Expat
// reports, so text outside the known elements costs nothing.
enum class Slot { None, FirstText, SecondText, Comment, Example, Name };

} // namespace

// Expat keeps a plain pointer to this object as its user data, so it must stay at one address for
// as long as the parser lives; the reader holds it by unique_ptr and is not copied.
struct KvtmlReader::State {
    std::string path;
    std::ifstream file;
    XML_Parser parser = nullptr;
    bool done = false;
    std::deque<CsvRecord> ready;
    std::optional<LineError> failure; // thrown once the entries before it are handed out
    std::vector<std::string> titles;

    // Where the parse is.
    std::vector<std::string> elements;    // the open elements, outermost first
    std::vector<std::string> identifiers; // the languages' ids in the order listed
    std::vector<std::string> names;       // their names, by identifiers
    std::string translation;              // the id of the open <translation>
    Slot slot = Slot::None;               // what the text being read is
    std::string text;                     // the text being read
    bool inEntry = false;
    std::size_t entryLine = 0;
    std::array<std::string, 2> texts; // of the open entry, by language
    std::array<std::string, 2> comments;
    std::array<std::string, 2> examples;
    std::size_t column = 0; // the language of the text being read

    // The parser is still null when the constructor throws because the file did not open.
    ~State() {
        if (parser != nullptr) {
            XML_ParserFree(parser);
        }
    }

    // The column of the translation being read: 0 for the first language, 1 for the second.
    std::optional<std::size_t> language() const {
        // With no identifiers the ids are "0" and "1". With only one listed, the second is left
        // empty and no translation goes to the second column. For the ids "3" and "5", a
        // translation "5" gives column 1 and "0" gives nullopt.
        const std::string first = identifiers.empty() ? "0" : identifiers[0];
        const std::string second = identifiers.size() < 2 ? (identifiers.empty() ? "1" : "") : identifiers[1];
        if (translation == first) {
            return 0;
        }
        // A translation without an id attribute is held as "", which must not match a second
        // language that is not there.
        if (!second.empty() && translation == second) {
            return 1;
        }
        return std::nullopt;
    }

    // Depth 0 is the innermost open element. start() asks before it pushes its element and end()
    // after it has popped it, so in both depth 0 is the parent of the element at hand.
    bool under(std::size_t depth, std::string_view name) const {
        return elements.size() > depth && elements[elements.size() - 1 - depth] == name;
    }

    // Joins with a line break only between two texts that are not empty, so no field begins or
    // ends with a break of its making.
    static void append(std::string& to, const std::string& text) {
        if (text.empty()) {
            return;
        }
        if (!to.empty()) {
            to.push_back('\n');
        }
        to += text;
    }

    // Decides from the element and its parents what the coming text is. An element that fits no
    // branch is still pushed, so that the depths under() counts stay right.
    void start(const std::string& name, const char** attributes) {
        const auto attribute = [attributes](std::string_view wanted) -> std::string {
            // Expat passes names and values by turns, closed by a null pointer, hence the step of
            // two.
            for (const char** at = attributes; *at != nullptr; at += 2) {
                if (wanted == at[0]) {
                    return at[1];
                }
            }
            return {};
        };
        if ((name == "entry" && under(0, "entries")) || (name == "e" && under(0, "kvtml"))) {
            inEntry = true;
            entryLine = static_cast<std::size_t>(XML_GetCurrentLineNumber(parser));
            // The last entry's strings were moved into its record or left empty; the new entry
            // starts from fresh ones.
            texts = {};
            comments = {};
            examples = {};
        } else if (name == "identifier" && under(0, "identifiers")) {
            // Both lists grow together, so names.back() in end() belongs to the identifier that is
            // open, and one without a name keeps an empty string.
            identifiers.push_back(attribute("id"));
            names.emplace_back();
        } else if (name == "name" && under(0, "identifier") && under(1, "identifiers")) {
            slot = Slot::Name;
        } else if (inEntry && name == "translation" && under(0, "entry")) {
            translation = attribute("id");
        } else if (inEntry && under(0, "translation") && under(1, "entry")) {
            // A translation into a third language has no column: the slot stays None and its text
            // is dropped.
            if (const auto found = language()) {
                column = *found;
                if (name == "text") {
                    slot = column == 0 ? Slot::FirstText : Slot::SecondText;
                } else if (name == "comment") {
                    slot = Slot::Comment;
                } else if (name == "example") {
                    slot = Slot::Example;
                }
            }
        } else if (inEntry && under(0, "e") && (name == "o" || name == "t")) {
            slot = name == "o" ? Slot::FirstText : Slot::SecondText;
        }
        text.clear();
        elements.push_back(name);
    }

    // Needs no name from Expat: start and end tags match in well-formed XML, so the last element
    // pushed is the one that ends.
    void end() {
        const std::string name = elements.back();
        elements.pop_back();
        switch (slot) {
        case Slot::FirstText:
            append(texts[0], text);
            break;
        case Slot::SecondText:
            // Version 1 may give several translations: the first is the second language's.
            if (texts[1].empty()) {
                texts[1] = text;
            }
            break;
        case Slot::Comment:
            append(comments[column], text);
            break;
        case Slot::Example:
            append(examples[column], text);
            break;
        case Slot::Name:
            names.back() = text;
            break;
        case Slot::None:
            break;
        }
        slot = Slot::None;
        if (name == "translation") {
            translation.clear();
        }
        // Titles are made once: when the identifiers end, or, in a file that lists none before its
        // entries, when the first element within an entry ends. This stands before the entry is
        // queued, so the titles are there by the time next() hands out the first record.
        if (name == "identifiers" || (titles.empty() && inEntry)) {
            if (titles.empty()) {
                titles = {names.empty() ? "" : names[0], names.size() < 2 ? "" : names[1], "comments", "examples"};
            }
        }
        if (inEntry && ((name == "entry" && under(0, "entries")) || (name == "e" && under(0, "kvtml")))) {
            inEntry = false;
            CsvRecord record;
            record.line = entryLine;
            // The first language's comments and examples before the second's.
            append(comments[0], comments[1]);
            append(examples[0], examples[1]);
            // The same order as the titles: first text, second text, comments, examples. Index 0
            // of the last two now holds both languages' lines.
            for (auto* field : {&texts[0], &texts[1], &comments[0], &examples[0]}) {
                record.fields.push_back(field->empty() ? std::nullopt : std::optional<std::string>(std::move(*field)));
            }
            ready.push_back(std::move(record));
        }
    }
};

namespace {

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<KvtmlReader::State*>(data)->start(name, attributes);
}

void XMLCALL endElement(void* data, const XML_Char*) {
    static_cast<KvtmlReader::State*>(data)->end();
}

// Expat may report one run of text in several calls, at a block's end for one, and the pieces are
// not null-terminated; so they are appended by length until end() takes the whole.
void XMLCALL characters(void* data, const XML_Char* text, int length) {
    auto* state = static_cast<KvtmlReader::State*>(data);
    if (state->slot != Slot::None) {
        state->text.append(text, static_cast<std::size_t>(length));
    }
}

} // namespace

// Opens the file and sets up the parser but parses nothing yet, so titles() is empty until next()
// has been called.
KvtmlReader::KvtmlReader(const std::string& path) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.path = path;
    state.file.open(path, std::ios::binary);
    if (!state.file) {
        throw Error("Cannot read " + path + ": " + std::strerror(errno));
    }
    // UTF-8 out, whatever the file's own encoding.
    state.parser = XML_ParserCreate("UTF-8");
    if (state.parser == nullptr) {
        throw Error("Cannot read " + path + ": out of memory for the XML parser");
    }
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, startElement, endElement);
    XML_SetCharacterDataHandler(state.parser, characters);
}

KvtmlReader::~KvtmlReader() = default;

const std::vector<std::string>& KvtmlReader::titles() const {
    return m_state->titles;
}

bool KvtmlReader::next(CsvRecord& record) {
    State& state = *m_state;
    while (state.ready.empty() && !state.done) {
        // The file is read straight into Expat's own buffer, which has to be asked for again
        // before each block.
        void* buffer = XML_GetBuffer(state.parser, BlockSize);
        if (buffer == nullptr) {
            throw Error("Cannot read " + state.path + ": out of memory for the XML parser");
        }
        state.file.read(static_cast<char*>(buffer), BlockSize);
        // Only bad() is a failure here: the last, short read sets the fail and end-of-file bits as
        // a matter of course.
        if (state.file.bad()) {
            throw Error("Cannot read " + state.path + ": " + std::strerror(errno));
        }
        const auto got = static_cast<int>(state.file.gcount());
        // A file of exactly two blocks gets a third of 0 bytes. That one is marked final, which
        // lets Expat notice a document that stops before its root element is closed.
        state.done = got < BlockSize;
        if (XML_ParseBuffer(state.parser, got, state.done ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
            // The parser cannot go on after an error. Entries completed earlier in the same block
            // are already queued and go out first; the error waits in `failure`.
            state.done = true;
            const auto line = static_cast<std::size_t>(XML_GetCurrentLineNumber(state.parser));
            state.failure.emplace(line, state.path + ", line " + std::to_string(line) +
                                            ": the file is not well-formed XML (" +
                                            XML_ErrorString(XML_GetErrorCode(state.parser)) + ")");
        }
    }
    // Reached with nothing left to hand out. The failure is cleared before it is thrown, so it
    // comes once and the next call returns false.
    if (state.ready.empty()) {
        if (state.failure) {
            const LineError failure = *state.failure;
            state.failure.reset();
            throw failure;
        }
        return false;
    }
    record = std::move(state.ready.front());
    state.ready.pop_front();
    return true;
}

} // namespace varzelun::deck
