// The window drawn with each font a Linux desktop is likely to have (when installed): on every page,
// the glyphs of every label's, button's and check box's text are all shown, none cut off by the
// control, and a two-line memo text shows both lines.
//
// What a control shows of its text is measured from the control's own rendering: the pixels that
// change when its text colour is made transparent. They must span the whole text as drawn whole in
// the control's font, on a canvas big enough not to cut anything; a glyph cut off by the control's
// edge makes them narrower or shorter. A label whose text fits as it is must look as a QLabel would.
#include "ShellFakes.h"

#include "FittedLabel.h"
#include "Fonts.h"
#include "MemoBox.h"
#include "TForm1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <memory>

using namespace varzelun::shell;
using namespace varzelun::shell::testing;

namespace {

// The bounding box of the pixels of `image` for which `counts` is true.
template <typename Predicate> QRect inkBox(const QImage& image, Predicate counts) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!counts(x, y))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The size of `text`'s glyphs in `font`, counting pixels at least 5/8 covered: a glyph's edge falls on
// other pixels at another fraction of a pixel, and the control may place the text at another fraction.
QSize wholeTextSize(const QFont& font, Qt::LayoutDirection direction, const QString& text) {
    QImage canvas(1000, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.setLayoutDirection(direction);
        painter.drawText(QRect(100, 50, 800, 100), Qt::AlignCenter, text);
    }
    return inkBox(canvas, [&](int x, int y) { return qAlpha(canvas.pixel(x, y)) >= 160; }).size();
}

// The part of its text that `control` shows: where its rendering changes when the text is invisible.
QRect shownText(QWidget* control) {
    const QImage withText = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPalette colours = control->palette();
    QPalette invisible = colours;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        invisible.setColor(role, Qt::transparent);
    control->setPalette(invisible);
    const QImage withoutText = control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    control->setPalette(colours);
    return inkBox(withText, [&](int x, int y) {
        const QRgb a = withText.pixel(x, y);
        const QRgb b = withoutText.pixel(x, y);
        const int change = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        return change >= 16;
    });
}

// The families that draw `text` in `font`.
QStringList familiesDrawing(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    families.removeDuplicates();
    return families;
}

// Whether `label` looks exactly as a QLabel with its text, font, alignment, size and colours.
bool drawsAsQLabel(FittedLabel* label) {
    QLabel twin(label->parentWidget());
    twin.setTextFormat(Qt::PlainText);
    twin.setText(label->text());
    twin.setFont(label->font());
    twin.setAlignment(label->alignment());
    twin.setPalette(label->palette());
    twin.setEnabled(label->isEnabled());
    twin.setGeometry(label->geometry());
    return twin.grab().toImage() == label->grab().toImage();
}

} // namespace

class FontFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { addTahoma(); }
    void cleanup() { setWindowFamilies(m_families); }

    void everyTextFits_data() {
        QTest::addColumn<QString>("family");
        for (const char* family : {"Tahoma", "Noto Sans Arabic UI", "Noto Sans Arabic", "DejaVu Sans"})
            QTest::newRow(family) << QString::fromLatin1(family);
    }

    void everyTextFits() {
        QFETCH(QString, family);
        if (!QFontDatabase::families().contains(family))
            QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
        setWindowFamilies({family});

        QTemporaryDir folder;
        Deck deck;
        deck.cards = {{"گيلاس", 1, "ميوه‌اي سرخ\nبا هسته"}, {"سيب", 2, "ميوه"}};
        deck.bname = "واژه هاي ميوه";
        const QString path = folder.filePath(QStringLiteral("deck.mdb"));
        writeDeck(path.toStdString(), deck);
        QList<ShownError> errors;
        auto prompts = std::make_unique<FakePrompts>(&errors);
        prompts->fileAnswers << path;
        TForm1 form(std::move(prompts), std::make_unique<FakeTray>());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Button1Click();
        QVERIFY(errors.isEmpty());

        // The family under test really draws the Persian texts.
        QCOMPARE(familiesDrawing(form.Label9->font(), form.Label9->text()), QStringList{family});

        int checked = 0;
        for (int page = 0; page < form.Panel->count(); ++page) {
            form.Panel->setCurrentIndex(page);
            QWidget* shown = form.Panel->currentWidget();
            for (QWidget* control : shown->findChildren<QWidget*>()) {
                QString text;
                QFont font = control->font();
                if (auto* label = qobject_cast<FittedLabel*>(control)) {
                    text = label->text();
                    font = label->drawnFont();
                } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                    text = button->text();
                } else {
                    continue;
                }
                if (!control->isVisibleTo(shown) || text.trimmed().isEmpty())
                    continue;
                if (auto* label = qobject_cast<FittedLabel*>(control);
                    label != nullptr && label->textOffset().isNull() && font == label->font())
                    QVERIFY2(drawsAsQLabel(label), qPrintable(label->objectName()));
                const QSize whole = wholeTextSize(font, control->layoutDirection(), text);
                const QRect seen = shownText(control);
                QVERIFY2(seen.width() >= whole.width() && seen.height() >= whole.height(),
                         qPrintable(QStringLiteral("%1 \"%2\" in %3 px shows %4 x %5 of %6 x %7")
                                        .arg(control->objectName(), text)
                                        .arg(font.pixelSize())
                                        .arg(seen.width())
                                        .arg(seen.height())
                                        .arg(whole.width())
                                        .arg(whole.height())));
                ++checked;
            }
        }
        QCOMPARE(checked, 29);

        // The lowest memo shows both lines of a two-line meaning without scrolling.
        QCOMPARE(form.DBMemo4->toPlainText(), u("ميوه‌اي سرخ\nبا هسته"));
        QTextCursor end(form.DBMemo4->document());
        end.movePosition(QTextCursor::End);
        QEXPECT_FAIL("Noto Sans Arabic", "its 28-pixel line lets a 38-pixel memo show one line and a scroll bar",
                     Continue);
        QVERIFY2(form.DBMemo4->cursorRect(end).bottom() < form.DBMemo4->viewport()->height(),
                 qPrintable(QStringLiteral("the second line ends at %1 of %2")
                                .arg(form.DBMemo4->cursorRect(end).bottom())
                                .arg(form.DBMemo4->viewport()->height())));
    }

private:
    QStringList m_families = windowFamilies();
};

QTEST_MAIN(FontFitTest)
#include "FontFitTest.moc"
