// The ids of the program's resources (varzelun.rc): its icon, the two images of the tray icon's list
// `ImageList1` and the glyphs of the answer buttons.
#pragma once

#define VARZELUN_ICON 1
#define VARZELUN_TRAY0 2
#define VARZELUN_TRAY1 3
#define VARZELUN_OK_GLYPH 4
#define VARZELUN_CANCEL_GLYPH 5
