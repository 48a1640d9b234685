// Hand-made index pages for the tests of the index page decoder and the index walk: a page is
// described by its header fields and its whole entries, and encoded here independently of the
// engine (the shared prefix left out of every entry but the first, an end bit per entry).
#pragma once

#include "IndexPage.h"

#include <cstdint>
#include <vector>

namespace varzelun::jet::testing {

struct IndexPageContent {
    bool leaf = true;
    std::uint32_t owner = 0;
    std::uint16_t prefixLength = 0; // must not exceed what the entries share
    std::uint32_t previous = 0;
    std::uint32_t next = 0;
    std::uint32_t tail = 0;
    std::vector<IndexPage::Entry> entries; // whole, as IndexPage gives them back
};

std::vector<std::uint8_t> indexPageBytes(const IndexPageContent& content);

} // namespace varzelun::jet::testing
