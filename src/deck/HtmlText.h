// The plain text of a field written in HTML (Anki's notes): line breaks kept but for those that end
// the field, tags dropped, entities decoded, as WordList.h says. Bytes that are no markup pass
// unchanged, so UTF-8 stays UTF-8.
//
//   plainTextOfHtml("one<br>two &amp; <b>three</b>")   // "one\ntwo & three"
#pragma once

#include <string>
#include <string_view>

namespace varzelun::deck {

std::string plainTextOfHtml(std::string_view html);

} // namespace varzelun::deck
