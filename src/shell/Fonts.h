// Fonts of the window: Tahoma first, then fonts with Persian glyphs, so every Persian text is drawn
// joined and right to left whether Tahoma is there or not.
#pragma once

#include <QFont>

namespace varzelun::shell {

// Makes the Tahoma of Wine's font package available to the program when it is installed; fontconfig
// does not scan its folder. Call once after the application object exists.
void addTahoma();

// Tahoma, then Noto Sans Arabic, at `pixelSize` pixels.
QFont tahoma(int pixelSize);
// Times New Roman, then serif fonts with Persian glyphs (Noto Naskh Arabic), at `pixelSize` pixels.
QFont timesNewRoman(int pixelSize);

} // namespace varzelun::shell
