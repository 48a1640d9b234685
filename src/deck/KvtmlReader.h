// The entries of a KWordQuiz or Parley vocabulary file (.kvtml, versions 1 and 2) as records of four
// columns: the first language's text, the second's, the comments and the examples (of both, joined by
// line breaks; empty columns are nullopt). XML is read through Expat, in blocks, so a long file is
// never held whole.
//
//   KvtmlReader reader("words.kvtml");
//   for (CsvRecord record; reader.next(record);) { use(record.line, record.fields); }
//   reader.titles();   // the two languages' names, then "comments" and "examples"
//
// Version 2 names its languages in <identifiers>; the first two listed are the ones read (without
// identifiers, ids 0 and 1). An entry is <entry> with <translation id="N"> holding <text>, <comment>
// and <example>; version 1's is <e> with <o> and <t>. Everything else is passed over. XML that is
// not well formed throws LineError "words.kvtml, line 7: the file is not well-formed XML (<Expat's
// reason>)", after which next() returns false.
#pragma once

#include "deck/CsvReader.h"

#include <memory>
#include <string>
#include <vector>

namespace varzelun::deck {

class KvtmlReader {
public:
    // Throws varzelun::Error "Cannot read PATH: <reason>".
    explicit KvtmlReader(const std::string& path);
    ~KvtmlReader();
    KvtmlReader(const KvtmlReader&) = delete;
    KvtmlReader& operator=(const KvtmlReader&) = delete;

    bool next(CsvRecord& record);
    const std::vector<std::string>& titles() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace varzelun::deck
