// A deck of 3,000 cards whose index on ltime is a root over several leaves, with its pages at hand
// to damage the tree, and the damages an index writer could leave: for the engine's integrity check
// and for varzelun-deck check, which prints its findings.
//
//   DamagedTree tree(dir.file("deck.mdb"));
//   addEmptyLeafAfter(tree, 0, false);
//   tree.save();
#pragma once

#include "IndexPage.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace varzelun::jet::testing {

class DamagedTree {
public:
    // Writes the deck at `path`; throws when its index on ltime is not a root over three leaves or more.
    explicit DamagedTree(const std::string& path);

    IndexPage root() const { return page(m_root); }
    IndexPage leaf(std::size_t n) const { return page(root().entries.at(n).child); }
    IndexPage page(std::uint32_t number) const;
    void put(const IndexPage& changed);
    // A page number after the end of the file.
    std::uint32_t newPage() const;
    void save() const;

private:
    std::string m_path;
    std::uint32_t m_root = 0;
    std::vector<std::uint8_t> m_file;
};

struct Damage {
    const char* name;
    std::function<void(DamagedTree&)> plant;
    bool oracleRefuses; // the oracle's walk stops at it (others it steps over, or loops on)
    friend void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }
};

// What an index writer leaves when it keeps a page that lost its entries: an empty leaf in the chain
// after leaf `n`, under a parent entry with a key no row holds any more, or as the root's tail after
// the last leaf. Every row keeps its entry.
void addEmptyLeafAfter(DamagedTree& tree, std::size_t n, bool asTail);

// Trees that other Jet programs cannot walk, though every row keeps its entry.
std::vector<Damage> treeDamages();

} // namespace varzelun::jet::testing
