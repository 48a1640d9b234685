/*
 * Builds the fonts from ordered family lists, sized in pixels. The window's list is shared state
 * inside families(), and tahoma() copies it at each call, so setWindowFamilies() affects only
 * fonts made afterwards.
 */
#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace varzelun::shell {

void addTahoma() {
    // Where Debian's fonts-wine puts its fonts.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString path = QString::fromLatin1(file);
        // Each file is checked by itself, so one can be added without the other.
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
}

namespace {

QStringList& families() {
    // Created on first use and returned by reference, which lets setWindowFamilies() assign to it.
    static QStringList list{QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic UI"),
                            QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")};
    return list;
}

} // namespace

QStringList windowFamilies() {
    return families();
}

void setWindowFamilies(const QStringList& list) {
    families() = list;
}

QFont tahoma(int pixelSize) {
    QFont font;
    font.setFamilies(families());
    font.setPixelSize(pixelSize);
    return font;
}

QFont timesNewRoman(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Noto Naskh Arabic"),
                      QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif")});
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace varzelun::shell
