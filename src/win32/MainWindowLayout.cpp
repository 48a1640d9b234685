// The layout of the main window: the three pages of the notebook with their controls at the
// positions they were designed at (left, top, width and height at 96 dpi, left measured from the
// page's left edge), the hidden parts, and the tab order.
#include "MainWindow.h"

#include "Resources.h"

namespace varzelun::win32 {

namespace {

// Labels start at their leading edge, which is the right one in the mirrored pages; SS_NOPREFIX
// shows an "&" of a card as it is.
constexpr DWORD LabelStyle = SS_LEFT | SS_NOPREFIX;
constexpr DWORD CentredStyle = SS_CENTER | SS_NOPREFIX;
constexpr DWORD ButtonStyle = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD CheckStyle = BS_AUTOCHECKBOX | WS_TABSTOP;
// Read-only, flat (a one-pixel line, no 3-D border), with a vertical scroll bar.
constexpr DWORD MemoStyle = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_LEFT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD EditStyle = ES_AUTOHSCROLL | ES_READONLY;

using Form = window::TForm1;

} // namespace

const std::vector<MainWindow::Design>& MainWindow::designs() {
    // clang-format off
    static const std::vector<Design> table{
        // Page "Default".
        {"Label9",  0, Kind::Label,    "تنظيمات:",          256, 21, 51, 16, LabelStyle},
        {"DBText4", 0, Kind::Label,    "",                  126, 29, 113, 33, CentredStyle, Face::Tahoma19},
        {"Count",   0, Kind::Label,    "0",                 128, 59, 7, 16, LabelStyle, Face::Tahoma13, nullptr, true},
        {"IDB",     0, Kind::Label,    "",                  206, 59, 65, 17, LabelStyle, Face::Tahoma13, nullptr, true},
        {"Label1",  0, Kind::Label,    "دوره زماني :",      198, 78, 68, 16, LabelStyle},
        {"cyclet",  0, Kind::Label,    "",                  146, 78, 49, 17, LabelStyle},
        {"Label7",  0, Kind::Label,    "دقيقه",             112, 79, 30, 16, LabelStyle},
        {"Label2",  0, Kind::Label,    "تعداد نمايش كارت:", 198, 102, 102, 16, LabelStyle},
        {"numberc", 0, Kind::Label,    "",                  146, 102, 49, 17, LabelStyle},
        {"Label6",  0, Kind::Label,    " نمايش پيام:",      198, 126, 71, 16, LabelStyle},
        {"CycleP",  0, Kind::Label,    "",                  146, 126, 49, 17, LabelStyle},
        {"Label8",  0, Kind::Label,    "دقيقه",             112, 127, 30, 16, LabelStyle},
        {"speed",   0, Kind::CheckBox, "پيمايش سريع",       75, 150, 97, 17, CheckStyle},
        {"ViewF",   0, Kind::CheckBox, "نمايش فرم",         179, 150, 97, 17, CheckStyle},
        {"Button1", 0, Kind::Button,   "اتصال به بانك",     84, 182, 90, 25, ButtonStyle, Face::Tahoma13, &Form::Button1Click},
        {"Button6", 0, Kind::Button,   "زمان سازي",         179, 182, 90, 25, ButtonStyle, Face::Tahoma13, &Form::Button6Click},
        {"Button4", 0, Kind::Button,   "خروج",              84, 212, 90, 25, ButtonStyle, Face::Tahoma13, &Form::Button4Click},
        {"Button5", 0, Kind::Button,   "ليست كلمات",        179, 212, 90, 25, ButtonStyle, Face::Tahoma13, &Form::Button5Click},
        {"Button3", 0, Kind::Button,   "كوچك ",             352, 223, 41, 25, ButtonStyle, Face::Tahoma13, &Form::Button3Click},
        // Page "Word".
        {"Label10", 1, Kind::Label,    "شماره:",            254, 27, 41, 16, LabelStyle},
        {"DBText5", 1, Kind::Label,    "",                  187, 27, 65, 17, LabelStyle},
        {"DBText1", 1, Kind::Label,    "",                  106, 64, 137, 33, CentredStyle, Face::Times19, nullptr, false, true},
        {"Label3",  1, Kind::Label,    "كلمه بالا را توضيح دهيد؟", 106, 128, 133, 16, LabelStyle},
        {"Button2", 1, Kind::Button,   "ديدن توضيحات",      122, 184, 97, 25, ButtonStyle, Face::Tahoma13, &Form::Button2Click},
        // Page "Mean".
        {"DBText3", 2, Kind::Label,    "",                  14, 10, 147, 23, LabelStyle, Face::Times19, nullptr, false, true},
        {"Label4",  2, Kind::Label,    "ترجمه:",            283, 38, 38, 16, LabelStyle},
        {"DBMemo4", 2, Kind::Memo,     "",                  17, 36, 262, 38, MemoStyle},
        {"Label11", 2, Kind::Label,    "مترادف:",           283, 80, 42, 16, LabelStyle},
        {"DBMemo2", 2, Kind::Memo,     "",                  17, 78, 262, 59, MemoStyle},
        {"Label12", 2, Kind::Label,    "توضيحات:",          283, 143, 54, 16, LabelStyle},
        {"DBMemo3", 2, Kind::Memo,     "",                  17, 141, 262, 38, MemoStyle},
        {"Label5",  2, Kind::Label,    "جملات:",            283, 185, 42, 16, LabelStyle},
        {"DBMemo1", 2, Kind::Memo,     "",                  17, 183, 262, 58, MemoStyle},
        {"BitBtn1", 2, Kind::Button,   "درست گفتم",         64, 246, 105, 25, ButtonStyle, Face::Tahoma13, &Form::BitBtn1Click, false, false, VARZELUN_OK_GLYPH},
        {"BitBtn2", 2, Kind::Button,   "اشتباه گفتم",       177, 246, 105, 25, ButtonStyle, Face::Tahoma13, &Form::BitBtn2Click, false, false, VARZELUN_CANCEL_GLYPH},
        // Hidden parts of the window.
        {"SQLM",    -1, Kind::Edit,    "",                  0, 0, 0, 0, EditStyle, Face::Tahoma13, nullptr, true},
        {"Payam",   -1, Kind::Edit,    "",                  0, 0, 0, 0, EditStyle, Face::Tahoma13, nullptr, true},
    };
    // clang-format on
    return table;
}

std::vector<HWND> MainWindow::tabOrder(int page) const {
    static const std::vector<const char*> orders[] = {
        {"Button1", "Button3", "Button4", "Button5", "Button6", "speed", "ViewF"},
        {"Button2"},
        {"DBMemo1", "BitBtn1", "BitBtn2", "DBMemo2", "DBMemo3", "DBMemo4"},
    };
    std::vector<HWND> result;
    for (const char* name : orders[page])
        result.push_back(control(name));
    return result;
}

} // namespace varzelun::win32
