// The layout of the main window: the notebook `Panel`, its three pages with their controls at the
// positions they were designed at, the hidden parts, the tray menu and the tab order.
#include "TForm1.h"

#include "FittedLabel.h"
#include "Fonts.h"
#include "MemoBox.h"
#include "TextFit.h"
#include "TrayImages.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

namespace varzelun::shell {

namespace {

// Pixel size given to both the form and Panel; the positions passed to the helpers below are fixed
// pixels too, since no layout manager is used here.
constexpr int DesignedWidth = 650;
constexpr int DesignedHeight = 303;

const QColor Maroon(0x80, 0x00, 0x00);

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The object name is what TForm1::control() later searches for, so it must be unique within the
// form and match the name the behaviour uses. The widget comes back with its own type, so callers
// can go on with MemoBox or QPushButton calls.
template <typename Widget> Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Alignment is leading, not left: under the form's right-to-left direction the caption starts at
// the right edge of its rectangle. Plain text keeps markup characters in a text from being
// interpreted.
QLabel* label(QWidget* page, const char* name, const char* caption, int left, int top, int width, int height) {
    auto* result = place(new FittedLabel(page), name, left, top, width, height);
    result->setTextFormat(Qt::PlainText);
    result->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    result->setText(text(caption));
    return result;
}

QPushButton* button(QWidget* page, const char* name, const char* caption, int left, int top, int width, int height) {
    auto* result = place(new QPushButton(text(caption), page), name, left, top, width, height);
    // Enter presses the focused button, as in a dialog.
    result->setAutoDefault(true);
    return result;
}

QCheckBox* checkBox(QWidget* page, const char* name, const char* caption, int left, int top, int width, int height) {
    return place(new QCheckBox(text(caption), page), name, left, top, width, height);
}

} // namespace

// Runs in the constructor after the layout direction and font are set, so the controls inherit
// both, and before m_form is made, which needs the controls to exist.
void TForm1::buildPanel() {
    resize(DesignedWidth, DesignedHeight);
    Panel = new QStackedWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setGeometry(0, 0, DesignedWidth, DesignedHeight);
    Panel->setAutoFillBackground(true);
    // Only the Window role changes, to the palette's Light colour; the automatic background fill
    // paints Panel with it.
    QPalette panelColours = Panel->palette();
    panelColours.setColor(QPalette::Window, panelColours.color(QPalette::Light));
    Panel->setPalette(panelColours);
    PageDefault = new QWidget;
    PageDefault->setObjectName(QStringLiteral("Default"));
    PageWord = new QWidget;
    PageWord->setObjectName(QStringLiteral("Word"));
    PageMean = new QWidget;
    PageMean->setObjectName(QStringLiteral("Mean"));
    // The order gives the indexes 0, 1 and 2 that showPage() gets by casting review::Page, and
    // that keyPressEvent() tests to choose the cancel button. Reordering the pages breaks both.
    Panel->addWidget(PageDefault);
    Panel->addWidget(PageWord);
    Panel->addWidget(PageMean);

    // The pages are filled before the loop below, because it searches Panel at any depth for the
    // buttons and check boxes that exist by then.
    buildPageDefault();
    buildPageWord();
    buildPageMean();
    // Labels fit their texts as they draw them; the buttons' texts are fixed, so they are fitted once.
    for (QAbstractButton* control : Panel->findChildren<QAbstractButton*>())
        fitButtonText(control);

    // The two hidden edits are children of the form, not of Panel; control() searches from the
    // form, so it still finds them by name.
    SQLM = new QLineEdit(this);
    SQLM->setObjectName(QStringLiteral("SQLM"));
    SQLM->setReadOnly(true);
    SQLM->setText(QString::fromUtf8(database::ConnectionTemplate));
    SQLM->hide();
    Payam = new QLineEdit(this);
    Payam->setObjectName(QStringLiteral("Payam"));
    Payam->setReadOnly(true);
    Payam->hide();
}

// Rows read from right to left: Label1 starts at 198, cyclet spans 146 to 195 and Label7 spans 112
// to 142, leaving gaps of 3 and 4 pixels. The names in window::ConnectedControls are looked up
// before the other two pages are filled, so their controls must exist by the end of this method;
// control() would otherwise cache a null pointer.
void TForm1::buildPageDefault() {
    QWidget* page = PageDefault;
    Label9 = label(page, "Label9", "تنظيمات:", 256, 21, 51, 16);
    DBText4 = label(page, "DBText4", "", 126, 29, 113, 33);
    DBText4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText4->setFont(tahoma(19));
    Count = label(page, "Count", "0", 128, 59, 7, 16);
    Count->hide();
    IDB = label(page, "IDB", "", 206, 59, 65, 17);
    IDB->hide();
    Label1 = label(page, "Label1", "دوره زماني :", 198, 78, 68, 16);
    cyclet = label(page, "cyclet", "", 146, 78, 49, 17);
    // AlignAbsolute stops Qt from mirroring AlignRight in a right-to-left widget, so the value
    // stays against the caption on its right.
    cyclet->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Label7 = label(page, "Label7", "دقيقه", 112, 79, 30, 16);
    Label2 = label(page, "Label2", "تعداد نمايش كارت:", 198, 102, 102, 16);
    numberc = label(page, "numberc", "", 146, 102, 49, 17);
    numberc->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Label6 = label(page, "Label6", " نمايش پيام:", 198, 126, 71, 16);
    CycleP = label(page, "CycleP", "", 146, 126, 49, 17);
    CycleP->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Label8 = label(page, "Label8", "دقيقه", 112, 127, 30, 16);
    speed = checkBox(page, "speed", "پيمايش سريع", 75, 150, 97, 17);
    ViewF = checkBox(page, "ViewF", "نمايش فرم", 179, 150, 97, 17);
    Button1 = button(page, "Button1", "اتصال به بانك", 84, 182, 90, 25);
    Button6 = button(page, "Button6", "زمان سازي", 179, 182, 90, 25);
    Button4 = button(page, "Button4", "خروج", 84, 212, 90, 25);
    Button5 = button(page, "Button5", "ليست كلمات", 179, 212, 90, 25);
    Button3 = button(page, "Button3", "كوچك ", 352, 223, 41, 25);

    // Disabled until a card database is connected; nothing disables them again.
    for (const char* control : window::ConnectedControls)
        setEnabled(control, false);

    // These slots forward to m_form, which does not exist yet; no click is delivered while the
    // constructor runs.
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
}

void TForm1::buildPageWord() {
    QWidget* page = PageWord;
    Label10 = label(page, "Label10", "شماره:", 254, 27, 41, 16);
    DBText5 = label(page, "DBText5", "", 187, 27, 65, 17);
    DBText5->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    DBText1 = label(page, "DBText1", "", 106, 64, 137, 33);
    DBText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText1->setFont(timesNewRoman(19));
    // The palette is edited as a copy and set back, so only the text colour differs from the
    // inherited one.
    QPalette maroon = DBText1->palette();
    maroon.setColor(QPalette::WindowText, Maroon);
    DBText1->setPalette(maroon);
    Label3 = label(page, "Label3", "كلمه بالا را توضيح دهيد؟", 106, 128, 133, 16);
    Button2 = button(page, "Button2", "ديدن توضيحات", 122, 184, 97, 25);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

// The memos span 17 to 279, and three of the captions start 4 pixels further right, at 283. Each
// caption sits 2 pixels below its memo's top. The memos are stacked 4 pixels apart: DBMemo4 ends
// at 36 + 38 = 74 and DBMemo2 starts at 78. A changed height therefore means moving everything
// beneath it.
void TForm1::buildPageMean() {
    QWidget* page = PageMean;
    DBText3 = label(page, "DBText3", "", 14, 10, 147, 23);
    DBText3->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    DBText3->setFont(timesNewRoman(19));
    QPalette maroon = DBText3->palette();
    maroon.setColor(QPalette::WindowText, Maroon);
    DBText3->setPalette(maroon);
    Label4 = label(page, "Label4", "ترجمه:", 283, 38, 38, 16);
    DBMemo4 = place(new MemoBox(page), "DBMemo4", 17, 36, 262, 38);
    // Starts four pixels left of the other labels beside the memos, at the memo's edge: its colon needs the room.
    Label11 = label(page, "Label11", "مترادف:", 279, 80, 46, 16);
    DBMemo2 = place(new MemoBox(page), "DBMemo2", 17, 78, 262, 59);
    Label12 = label(page, "Label12", "توضيحات:", 283, 143, 54, 16);
    DBMemo3 = place(new MemoBox(page), "DBMemo3", 17, 141, 262, 38);
    Label5 = label(page, "Label5", "جملات:", 283, 185, 42, 16);
    DBMemo1 = place(new MemoBox(page), "DBMemo1", 17, 183, 262, 58);
    BitBtn1 = button(page, "BitBtn1", "درست گفتم", 64, 246, 105, 25);
    BitBtn1->setIcon(okGlyph());
    // Esc clicks this button while the page is in view, through keyPressEvent().
    BitBtn2 = button(page, "BitBtn2", "اشتباه گفتم", 177, 246, 105, 25);
    BitBtn2->setIcon(cancelGlyph());
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
}

// Needs CoolTrayIcon1 to exist already, as the menu and two signal handlers are attached to it at
// the end. Entries appear in the order they are added.
void TForm1::buildTray() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The menu has its own direction, so the form's right-to-left layout does not apply to it.
    PopupMenu1->setLayoutDirection(Qt::LeftToRight);
    Show1 = PopupMenu1->addAction(QStringLiteral("Show"));
    Show1->setObjectName(QStringLiteral("Show1"));
    QFont bold = Show1->font();
    bold.setBold(true);
    Show1->setFont(bold);
    PopupMenu1->setDefaultAction(Show1);
    // The cards window's entry is the cards window's language; Show and Exit are the menu's own.
    Cards1 = PopupMenu1->addAction(tr("Cards..."));
    Cards1->setObjectName(QStringLiteral("Cards1"));
    // Ctrl+E in the form reaches the same slot.
    connect(Cards1, &QAction::triggered, this, &TForm1::Cards1Click);
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Show1, &QAction::triggered, this, &TForm1::Show1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);

    CoolTrayIcon1->setPopupMenu(PopupMenu1);
    connect(CoolTrayIcon1, &CoolTrayIcon::dblClick, this, &TForm1::CoolTrayIcon1DblClick);
    connect(CoolTrayIcon1, &CoolTrayIcon::balloonHintClick, this, &TForm1::CoolTrayIcon1BalloonHintClick);
}

// The chain runs page by page: seven controls of "Default", one of "Word", six of "Mean". The
// first of each group, Button1, Button2 and DBMemo1, is also the one showPage() focuses, so the
// two lists must change together.
void TForm1::setTabOrder() {
    const QWidget* chain[] = {Button1, Button3, Button4, Button5, Button6, speed,   ViewF,
                              Button2, DBMemo1, BitBtn1, BitBtn2, DBMemo2, DBMemo3, DBMemo4};
    // Links neighbours pairwise, 13 calls for 14 controls, each starting where the last ended; the
    // bound i + 1 keeps the second index inside the array. The call is qualified because this
    // method hides QWidget's function of the same name.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i]), const_cast<QWidget*>(chain[i + 1]));
}

} // namespace varzelun::shell
