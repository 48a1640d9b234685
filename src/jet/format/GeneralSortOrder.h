// The "General" sort order of Jet 4 text (LCID 1033, sort version 0) as index entries hold it: the
// bytes a text value contributes to an index key after its flag byte. Keys compare as plain byte
// strings, so these bytes are also the order itself:
//
//   std::string key;
//   jet::appendGeneralSortKey(u"co-op", true, key);   // 4D 64 64 66 01 01 01 01 80 0F 06 82 00
//
// Case is ignored; accents, hyphens, apostrophes and control characters only break ties between
// texts that are otherwise equal; characters that the order ignores contribute nothing.
#pragma once

#include <string>
#include <string_view>

namespace varzelun::jet {

// Appends the sort bytes of `text` (UTF-16 code units, as Jet stores text) to `out`. Only the first
// 255 units count, and blanks (U+0020) at the end of those are dropped. A lone surrogate is encoded
// as Jet encodes either half of a pair.
//
// Layout, ascending:
//   primary codes   one to four bytes per character that has a primary weight
//   01              end of the primary codes
//   accent codes    present when some character has one: one byte or two per character with
//                   primary codes (02 for none; modifiers such as combining marks add to the code
//                   of the character before them); trailing 00..02 dropped
//   01 01           present when kana or tie-break characters occur, followed by
//     kana marks    when kana occur: their marks packed three to a byte, FF 02 80 FF 80, and one
//                   more FF when tie-break characters follow
//     tie-breaks    when such characters occur: 01, then per character its position (big-endian
//                   0x8000 | 7 + 4 x position), 06 and its code
//   00              end of the text
// Descending: 00 is appended, every byte so far inverted, and a final 00 appended.
void appendGeneralSortKey(std::u16string_view text, bool ascending, std::string& out);

} // namespace varzelun::jet
