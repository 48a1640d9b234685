// The program's pictures, drawn in code: `ImageList1`, the two 16 x 16 images of the tray icon (the
// flash card of the icon file desktop/varzelun.svg on its blue tile, and the same card on amber for
// the blinking of a reminder), and the window icon, and the glyphs of the two answer buttons (a green tick, a red
// cross), drawn here rather than looked up in the desktop's icon theme, which costs start-up time.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace varzelun::shell {

QList<QPixmap> trayImageList();
QIcon windowIcon();
QIcon okGlyph();
QIcon cancelGlyph();

} // namespace varzelun::shell
