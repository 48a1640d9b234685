// Fonts of the window: Tahoma first, then fonts with Persian glyphs, so every Persian text is drawn
// joined and right to left whether Tahoma is there or not.
#pragma once

#include <QFont>
#include <QStringList>

namespace varzelun::shell {

// Makes the Tahoma of Wine's font package available to the program when it is installed; fontconfig
// does not scan its folder. Call once after the application object exists.
void addTahoma();

// The families the window's font asks for, in order: Tahoma, then Noto Sans Arabic UI (its line is
// made for controls of Latin height), DejaVu Sans, and Noto Sans Arabic last: its line is twice as
// tall as Tahoma's, so labels centre their text and a low memo shows one line at a time. Persian text
// takes the first of them that has its letters. Tests set a single family to see the window in it.
QStringList windowFamilies();
void setWindowFamilies(const QStringList& families);

// The window's families at `pixelSize` pixels.
QFont tahoma(int pixelSize);
// Times New Roman, then serif fonts with Persian glyphs (Noto Naskh Arabic), at `pixelSize` pixels.
QFont timesNewRoman(int pixelSize);

} // namespace varzelun::shell
