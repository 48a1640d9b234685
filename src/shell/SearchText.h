// The form of a card's text that the cards window's search compares: letter case folded, as Jet's
// text comparisons ignore it, and the Arabic and Persian forms of the same letter taken as one, so
// that a search typed on a Persian keyboard finds words stored with the Arabic forms and the reverse:
//
//   kaf   U+0643 (Arabic) and U+06A9 (Persian)            -> U+06A9
//   yeh   U+064A (Arabic), U+0649 (alef maksura), U+06CC -> U+06CC
//
// Texts are UTF-8 in and out; bytes that are not UTF-8 are kept as they are.
//
//   std::string folded;
//   foldForSearch(cardText, folded);            // appends
//   bool found = folded.find(foldedQuery) != std::string::npos;
#pragma once

#include <string>
#include <string_view>

namespace varzelun::shell {

// Appends the folded form of `utf8` to `out`.
void foldForSearch(std::string_view utf8, std::string& out);
std::string foldedForSearch(std::string_view utf8);

} // namespace varzelun::shell
