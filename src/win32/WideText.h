// Texts between the window library (UTF-8) and the Windows API (UTF-16), and the shapes the API's
// controls and buffers need (wchar_t is a UTF-16 unit, as on Windows).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varzelun::win32 {

// UTF-8 to UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wide(std::string_view utf8);
// UTF-16 to UTF-8; half a surrogate pair becomes U+FFFD.
std::string utf8(std::wstring_view text);

// The longest start of `text` that fits `units` UTF-16 units, never ending in half a surrogate pair:
// what a fixed buffer of the shell (the tray's tooltip, a balloon's title and text) holds besides its
// closing zero. Within the Basic Multilingual Plane that is the first `units` characters.
std::wstring leftUnits(std::wstring_view text, std::size_t units);

// A text as a multi-line edit box shows its lines: every line break (CR LF, a lone CR or a lone LF)
// as CR LF.
std::wstring editLines(std::wstring_view text);

// A balloon's text with each lone CR made a LF, which the shell's balloon breaks at; the length stays.
std::wstring balloonLines(std::wstring_view text);

// True when the first character with a strong direction in `text` is written right to left (Arabic,
// Persian, Hebrew, ...): such a text is laid out right to left.
bool startsRightToLeft(std::wstring_view text);

} // namespace varzelun::win32
