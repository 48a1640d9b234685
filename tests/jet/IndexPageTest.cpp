// The index page decoder on hand-made pages: entries come back whole whatever part of them the
// shared prefix covers, intermediate pages give their children with the tail last, and every way a
// page's bytes can put an entry outside the page or make it unreadable is refused with a message.
#include "IndexTestPages.h"

#include "Format.h"
#include "IndexPage.h"

#include <gtest/gtest.h>

#include <functional>

namespace varzelun::jet {
namespace {

using namespace testing;

struct DecodeCase {
    std::string name;
    // Both the input of indexPageBytes() and the result expected back. An entry is its key, the
    // row's page and slot, and a child page, which is 0 on a leaf.
    IndexPageContent content;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class IndexPageDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(IndexPageDecode, GivesBackTheEntriesWritten) {
    const IndexPageContent& content = GetParam().content;
    // The page number is not part of the content but given by the caller, as is the file name,
    // which goes into error messages.
    const IndexPage page = IndexPage::decode(indexPageBytes(content), 7, "deck.mdb");
    EXPECT_EQ(page.number, 7u);
    EXPECT_EQ(page.leaf, content.leaf);
    EXPECT_EQ(page.owner, content.owner);
    EXPECT_EQ(page.previous, content.previous);
    EXPECT_EQ(page.next, content.next);
    EXPECT_EQ(page.tail, content.tail);
    EXPECT_EQ(page.prefixLength, content.prefixLength);
    // Entries must come back with the shared prefix in front again. With a prefix of 7 and a
    // five-byte key, the prefix takes in the first two of the three page bytes: 0x010203 and
    // 0x0102FF share 01 02, and just the last page byte and the slot are left to differ.
    EXPECT_EQ(page.entries, content.entries);
}

// clang-format off
const DecodeCase DecodeCases[] = {
    {"EmptyLeaf", {true, 40, 0, 0, 0, 0, {}}},
    {"LeafWithoutPrefix", {true, 40, 0, 12, 14, 0, {
        {{0x7F, 0x80, 0x00, 0x00, 0x01}, {300, 2}, 0},
        {{0x7F, 0x80, 0x00, 0x00, 0x02}, {300, 0}, 0}}}},
    {"LeafSharingPartOfTheKey", {true, 40, 3, 0, 0, 0, {
        {{0x7F, 0x80, 0x00, 0x00, 0x01}, {300, 2}, 0},
        {{0x7F, 0x80, 0x00, 0x01, 0x02}, {301, 0}, 0},
        {{0x7F, 0x80, 0x00, 0x7F, 0xFF}, {70000, 255}, 0}}}},
    // Equal keys on one data page: the prefix covers the key and two bytes of the row's page.
    {"PrefixReachingIntoTheRow", {true, 40, 7, 0, 0, 0, {
        {{0x7F, 0x80, 0x00, 0x00, 0x05}, {0x010203, 1}, 0},
        {{0x7F, 0x80, 0x00, 0x00, 0x05}, {0x010203, 4}, 0},
        {{0x7F, 0x80, 0x00, 0x00, 0x05}, {0x0102FF, 0}, 0}}}},
    {"IntermediateWithTail", {false, 40, 1, 0, 0, 99, {
        {{0x7F, 0x4A, 0x01, 0x00}, {300, 2}, 55},
        {{0x7F, 0x4C, 0x4D, 0x01, 0x00}, {300, 9}, 0x01020304}}}},
    // One entry filling the page to its last byte.
    {"EntryEndingOnTheLastByte", {true, 40, 0, 0, 0, 0, {
        {std::vector<std::uint8_t>(format::indexPage::Capacity - 4, 0x7F), {5, 1}, 0}}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pages, IndexPageDecode, ::testing::ValuesIn(DecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(IndexPage, ChildrenOfAnIntermediatePageEndWithTheTail) {
    // The tail, 99, is a child without an entry of its own, so it has to be added after 55 and 56.
    IndexPageContent content{false, 40, 0, 0, 0, 99, {{{0x7F, 0x01}, {300, 2}, 55}, {{0x7F, 0x02}, {300, 3}, 56}}};
    EXPECT_EQ(IndexPage::decode(indexPageBytes(content), 7, "deck.mdb").children(),
              (std::vector<std::uint32_t>{55, 56, 99}));
    // A tail of 0 means there is none and must not turn up as page 0 in the list.
    content.tail = 0;
    EXPECT_EQ(IndexPage::decode(indexPageBytes(content), 7, "deck.mdb").children(),
              (std::vector<std::uint32_t>{55, 56}));
    // A leaf points at rows and has no children. The entries are replaced as well because a leaf
    // entry carries no child page.
    content.leaf = true;
    content.entries = {{{0x7F, 0x01}, {300, 2}, 0}};
    EXPECT_TRUE(IndexPage::decode(indexPageBytes(content), 7, "deck.mdb").children().empty());
}

struct DamageCase {
    std::string name;
    // Changes the bytes of a good page in place, after which decode() has to throw.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string message;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class IndexPageDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(IndexPageDamage, IsRefusedWithAMessage) {
    // Decodes if left alone, so a refusal comes from the damage. The first entry takes nine bytes,
    // five of key and four of row, so a prefix length of 10 is longer than it, and an end at 4
    // leaves room for the row but no key.
    const IndexPageContent content{
        true,
        40,
        2,
        0,
        0,
        0,
        {{{0x7F, 0x80, 0x00, 0x00, 0x01}, {300, 2}, 0}, {{0x7F, 0x80, 0x00, 0x00, 0x02}, {300, 3}, 0}}};
    std::vector<std::uint8_t> bytes = indexPageBytes(content);
    GetParam().damage(bytes);
    try {
        IndexPage::decode(bytes, 7, "deck.mdb");
        FAIL() << "no error";
    } catch (const BadFileError& error) {
        EXPECT_EQ(std::string(error.what()), "deck.mdb: index page 7 " + GetParam().message);
    }
}

// Marks `end`, counted from the start of the entries, as the end of an entry, lowest bit of a byte
// first: 9 sets bit 1 of the bitmap's second byte. Ends already marked stay. `end` must be below
// EndBitmapSize * 8, as it is not checked here.
void setEndBit(std::vector<std::uint8_t>& bytes, std::size_t end) {
    bytes[format::indexPage::EndBitmap + end / 8] |= static_cast<std::uint8_t>(1u << (end % 8));
}

// clang-format off
const DamageCase DamageCases[] = {
    {"DataPage", [](auto& b) { b[0] = format::page::TypeData; }, "is not an index page"},
    {"EntryPastThePage", [](auto& b) { setEndBit(b, format::indexPage::Capacity + 1); },
     "has an entry that ends outside the page"},
    {"LastBitOfTheBitmap", [](auto& b) { setEndBit(b, format::indexPage::EndBitmapSize * 8 - 1); },
     "has an entry that ends outside the page"},
    {"EmptyFirstEntry", [](auto& b) { setEndBit(b, 0); }, "has an empty entry"},
    {"EntryOfOnlyARow", [](auto& b) { setEndBit(b, 4); }, "has an entry too short to hold a key and a row"},
    {"PrefixLongerThanTheFirstEntry", [](auto& b) { b[format::indexPage::PrefixLength] = 10; },
     "shares a prefix of 10 bytes, longer than its first entry"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pages, IndexPageDamage, ::testing::ValuesIn(DamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

} // namespace
} // namespace varzelun::jet
