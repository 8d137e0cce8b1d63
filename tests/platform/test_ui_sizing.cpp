// Boxes sized for their text, windows placed on the screen, child windows placed in an MDI area,
// visible button focus, and the status bar's panels.
#include "support/fit_check.h"
#include "support/support.h"

#include "platform/ui/masked_box.h"
#include "platform/ui/sizing.h"
#include "platform/ui/status_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using Rects = QList<QRect>;
// Exercises the ui sizing helpers, the focus style and the status bar through Qt Test, one private
// slot per case, with each _data slot feeding rows into its namesake. Most cases build a small
// throwaway window, show it and wait until it is exposed so that layouts have given real geometry,
// then measure what the helper left behind. placeInArea and elideAtWord are checked as plain
// functions, without any window. The Rects alias is registered as a metatype so that a list of
// rectangles can be a data column.
Q_DECLARE_METATYPE(Rects)

class TestUiSizing : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test; a slot ending in _data runs first, and its rows
    // are fetched by the slot of the same name.
    void fitToCharsShowsTheWholeText_data();
    void fitToCharsShowsTheWholeText();
    void fitToMaxLengthFitsEveryLimitedBox();
    void fitToMaxLengthKeepsShortBoxesAndLetsLongOnesGrow();
    void placeOnScreenTakesAShareCentred_data();
    void placeOnScreenTakesAShareCentred();
    void placeOnScreenKeepsTheMinimumSize();
    void openOnScreenIsNeverSmallerThanAsked_data();
    void openOnScreenIsNeverSmallerThanAsked();
    void placeInAreaKeepsTheCornerInView_data();
    void placeInAreaKeepsTheCornerInView();
    void elideAtWord_data();
    void elideAtWord();
    void focusedButtonsShowTheirFocus_data();
    void focusedButtonsShowTheirFocus();
    void statusBarDateAndTimePanelsKeepTheirWidth();
    void statusBarLongPromptIsCutAtAWordWithTooltip();
    void statusBarTextPanelTakesTheSpareWidth();
};

// Crosses four kinds of box with five lengths, giving twenty rows such as "masked 14".
void TestUiSizing::fitToCharsShowsTheWholeText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("chars");
    for (const char* kind : {"lineedit", "combo", "lineedit-margins", "masked"})
        for (int n : {1, 5, 14, 50, 90})
            QTest::addRow("%s %d", kind, n) << QString::fromLatin1(kind) << n;
}

// Sizes one box for a number of characters, then checks that the visible text area holds that many
// digits and that many capitals, and is no wider than two extra characters.
void TestUiSizing::fitToCharsShowsTheWholeText()
{
    QFETCH(QString, kind);
    QFETCH(int, chars);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // box is what gets sized and edit is where text is measured; the two differ only for the
    // combo, whose editable line edit sits inside it.
    QWidget* box = nullptr;
    QLineEdit* edit = nullptr;
    if (kind == QLatin1String("combo")) {
        auto* combo = new QComboBox;
        combo->setEditable(true);
        combo->addItem(QStringLiteral("1"));
        box = combo;
        edit = combo->lineEdit();
    } else {
        edit = kind == QLatin1String("masked") ? new ui::MaskedBox : new QLineEdit;
        // Uneven margins make sure the fit counts the text margins as well as the frame.
        if (kind == QLatin1String("lineedit-margins"))
            edit->setTextMargins(6, 0, 9, 0);
        box = edit;
    }
    layout->addWidget(box);
    layout->addStretch();
    ui::fitToChars(box, chars, false);
    // The count the box was fitted for must read back unchanged.
    QCOMPARE(ui::fittedChars(box), chars);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Measured after show, since the text area depends on the style and frame as actually laid
    // out. For 14, room must hold both 14 digits and 14 capitals, and stay within charsWidth of
    // 16.
    const int room = ui::textAreaWidth(edit);
    QVERIFY2(room >= edit->fontMetrics().horizontalAdvance(support::digitsText(chars)), qPrintable(QString::number(room)));
    QVERIFY2(room >= edit->fontMetrics().horizontalAdvance(support::capitalsText(chars)), qPrintable(QString::number(room)));
    // Not absurdly wide either: two characters of slack at most.
    QVERIFY(room <= ui::charsWidth(edit->fontMetrics(), chars + 2));
    QVERIFY(support::boxesTooNarrow(&window).isEmpty() || kind != QLatin1String("combo"));
}

// Fills a grid with boxes limited in different ways and checks that one fitToMaxLength call on the
// form fits each limited box, while boxes without a limit report no fit.
void TestUiSizing::fitToMaxLengthFitsEveryLimitedBox()
{
    QWidget form;
    auto* grid = new QGridLayout(&form);
    const QList<int> lengths{14, 50, 90, 6};
    for (int i = 0; i < lengths.size(); ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("txt%1").arg(i));
        edit->setMaxLength(lengths.at(i));
        grid->addWidget(edit, i, 0);
    }
    auto* date = new ui::MaskedBox;
    date->setObjectName(QStringLiteral("txtFecha"));
    // The mask "##/##/####" is ten characters long, which is the 10 expected for this box below.
    date->setMask(QStringLiteral("##/##/####"));
    grid->addWidget(date, 4, 0);
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("cmbNit"));
    combo->setEditable(true);
    // The limit is set on the combo's line edit, yet the fit of 14 is reported on the combo
    // itself.
    combo->lineEdit()->setMaxLength(14);
    grid->addWidget(combo, 5, 0);
    // Neither this box nor the spin box is given a limit, so both must report 0 fitted characters.
    auto* free = new QLineEdit;
    grid->addWidget(free, 6, 0);
    auto* spin = new QSpinBox;
    grid->addWidget(spin, 7, 0);

    // Squeezing the form first proves that the check can see narrow boxes, so its empty result
    // later means something.
    form.resize(10, 10);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!support::boxesTooNarrow(&form).isEmpty());   // the check sees narrow boxes

    ui::fitToMaxLength(&form);
    // The top-level layout clamps the form to its minimum size, which now includes the boxes'
    // minimum widths; qWait(0) lets that layout run before measuring.
    form.resize(10, 10);   // the layout keeps the boxes' minimum widths
    QTest::qWait(0);
    const QStringList failures = support::boxesTooNarrow(&form);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(ui::fittedChars(date), 10);
    QCOMPARE(ui::fittedChars(combo), 14);
    QCOMPARE(ui::fittedChars(free), 0);
    QCOMPARE(ui::fittedChars(spin), 0);
}

// At a width of 2000 the 14-character box must stay at its minimum width, so the fit caps it,
// while the 50-character box must stretch beyond its minimum.
void TestUiSizing::fitToMaxLengthKeepsShortBoxesAndLetsLongOnesGrow()
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* shortBox = new QLineEdit;
    shortBox->setMaxLength(14);
    auto* longBox = new QLineEdit;
    longBox->setMaxLength(50);
    layout->addWidget(shortBox);
    layout->addWidget(longBox);
    ui::fitToMaxLength(&form);
    form.resize(2000, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(shortBox->width(), shortBox->minimumWidth());
    QVERIFY(longBox->width() > longBox->minimumWidth());
}

void TestUiSizing::placeOnScreenTakesAShareCentred_data()
{
    QTest::addColumn<double>("share");
    QTest::newRow("80%") << 0.8;
    QTest::newRow("half") << 0.5;
    QTest::newRow("whole") << 1.0;
}

// The 900 by 640 size is overwritten by placeOnScreen; offShareOfScreen returns an empty string
// when the window has the given share and is centred, and its text is printed on failure.
void TestUiSizing::placeOnScreenTakesAShareCentred()
{
    QFETCH(double, share);
    QWidget window;
    window.resize(900, 640);
    ui::placeOnScreen(&window, share);
    const QString off = support::offShareOfScreen(&window, share);
    QVERIFY2(off.isEmpty(), qPrintable(off));
}

// A minimum size beats the share: on a free area 1920 wide the minimum is 1440 while a 0.2 share
// would give 384, so the window must be 1440 wide and still lie inside the free area.
void TestUiSizing::placeOnScreenKeepsTheMinimumSize()
{
    QWidget window;
    const QRect free = window.screen()->availableGeometry();
    window.setMinimumSize(free.width() * 3 / 4, 100);
    ui::placeOnScreen(&window, 0.2);
    QCOMPARE(window.width(), free.width() * 3 / 4);
    QVERIFY(free.contains(window.geometry()));
}

// asked is multiplied into the free area; from 1.0 upwards the window is expected to be maximized.
void TestUiSizing::openOnScreenIsNeverSmallerThanAsked_data()
{
    QTest::addColumn<double>("asked");   // the least size asked, as a share of the free area
    QTest::addColumn<bool>("maximized");
    QTest::newRow("less than the share") << 0.3 << false;
    QTest::newRow("more than the share") << 0.9 << false;
    QTest::newRow("the whole screen") << 1.0 << true;
    QTest::newRow("more than the screen") << 1.5 << true;
}

void TestUiSizing::openOnScreenIsNeverSmallerThanAsked()
{
    QFETCH(double, asked);
    QFETCH(bool, maximized);
    QWidget window;
    const QRect free = window.screen()->availableGeometry();
    // For asked 0.9 on a free area of 1920 by 1040 this is 1728 by 936, more than the 0.8 share.
    const QSize least(int(free.width() * asked), int(free.height() * asked));
    // openOnScreen's return value must agree with the window state it sets.
    QCOMPARE(ui::openOnScreen(&window, 0.8, least), maximized);
    QCOMPARE(window.windowState().testFlag(Qt::WindowMaximized), maximized);
    // Its normal size: the share, or what was asked where that is more; the whole free area when
    // maximized. Centred.
    const double share = maximized ? 1.0 : qMax(0.8, asked);
    const QString off = support::offShareOfScreen(&window, share);
    QVERIFY2(off.isEmpty(), qPrintable(off));
}

// Each row gives the visible area, the new window's size, the windows already open and the
// top-left corner that placeInArea must return.
void TestUiSizing::placeInAreaKeepsTheCornerInView_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Rects>("open");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("the first at the top-left") << QSize(800, 500) << QSize(300, 200) << Rects{} << QPoint(0, 0);
    QTest::newRow("wider than the view") << QSize(800, 500) << QSize(960, 480) << Rects{} << QPoint(0, 0);
    QTest::newRow("larger than the view") << QSize(600, 400) << QSize(960, 545) << Rects{} << QPoint(0, 0);
    // At 960 wide the window cannot fit the 800 view, so x stays 0 and the window goes below the
    // open one at y 200, not beside it.
    QTest::newRow("wider than the view, beside another")
        << QSize(800, 500) << QSize(960, 200) << Rects{QRect(0, 0, 300, 200)} << QPoint(0, 200);
    QTest::newRow("beside an open one")
        << QSize(1000, 600) << QSize(300, 200) << Rects{QRect(0, 0, 300, 200)} << QPoint(300, 0);
    // Beside would need 400 plus 500, which is 900 and more than 700, so the window goes under the
    // open one, at its bottom edge of 300.
    QTest::newRow("below when there is no room beside")
        << QSize(700, 600) << QSize(500, 200) << Rects{QRect(0, 0, 400, 300)} << QPoint(0, 300);
    // Beside at x 604 or below at y 398 would run past the view, so the window is pushed right
    // only as far as it still fits whole: 1000 less 964 is 36.
    QTest::newRow("whole in view before covering nothing, at the right edge")
        << QSize(1000, 580) << QSize(964, 580) << Rects{QRect(0, 0, 604, 398)} << QPoint(36, 0);
    // The corner farthest from the open one, (300, 100), overlaps it by 200 times 300. That is
    // less than any other corner in view; at (300, 0), for example, the overlap is 200 times 400.
    QTest::newRow("covering the least where nothing is free")
        << QSize(800, 500) << QSize(500, 400) << Rects{QRect(0, 0, 500, 400)} << QPoint(300, 100);
    // The open window at x -400 and 500 wide ends at x 100, so the new one is expected right after
    // it.
    QTest::newRow("beside one scrolled out to the left")
        << QSize(800, 500) << QSize(300, 200) << Rects{QRect(-400, 0, 500, 300)} << QPoint(100, 0);
    // The open window ends at y 100, and 100 plus 300 fits the view, which is 500 high.
    QTest::newRow("beside one scrolled out above")
        << QSize(800, 500) << QSize(800, 300) << Rects{QRect(0, -200, 800, 300)} << QPoint(0, 100);
}

void TestUiSizing::placeInAreaKeepsTheCornerInView()
{
    QFETCH(QSize, view);
    QFETCH(QSize, size);
    QFETCH(Rects, open);
    QFETCH(QPoint, corner);
    QCOMPARE(ui::placeInArea(view, size, open), corner);
}

void TestUiSizing::elideAtWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars");   // room, in widths of "x"
    const QString prompt = QStringLiteral("Ingrese o seleccione el nit(sin guiones o espacios en blanco)...");
    QTest::newRow("fits") << prompt << 200;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("cut at a word") << prompt << 30;
    QTest::newRow("first words") << prompt << 12;
    QTest::newRow("double blanks") << QStringLiteral("Ingrese  el   nombre del contribuyente") << 14;
    QTest::newRow("one long word") << QStringLiteral("Descripción_del_gasto_sin_blancos") << 12;
}

// Checks elideAtWord by properties, not exact strings. The result always fits and text that fits
// is returned unchanged. A cut text ends in an ellipsis after either part of a single first word
// or whole words only.
void TestUiSizing::elideAtWord()
{
    QFETCH(QString, text);
    QFETCH(int, chars);
    // For the empty row the width is 0; the empty text fits, so the result must be empty too.
    const QFontMetrics fm(QApplication::font());
    const int width = fm.horizontalAdvance(QString(chars, QLatin1Char('x')));
    const QString shown = ui::elideAtWord(text, fm, width);
    QVERIFY(fm.horizontalAdvance(shown) <= width);
    if (fm.horizontalAdvance(text) <= width) {
        QCOMPARE(shown, text);
        return;
    }
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // U+2026 is the one-character ellipsis; head is the part of the text that was kept.
    const QString head = shown.chopped(1);
    QVERIFY(!head.isEmpty());
    // When the first word alone is wider than the room there is no word boundary to cut at, so
    // only a non-empty prefix is required.
    if (!text.contains(QLatin1Char(' ')) || fm.horizontalAdvance(text.section(QLatin1Char(' '), 0, 0)) > width) {
        QVERIFY(text.startsWith(head));   // cut inside the first word
        return;
    }
    // Cut at the end of a word, and the next word would not have fitted.
    QVERIFY2(text.startsWith(head + QLatin1Char(' ')), qPrintable(shown));
    // Finds where the word after head ends, searching from just past the blank that follows head.
    const qsizetype next = text.indexOf(QLatin1Char(' '), head.size() + 1);
    QString longer = text.left(next < 0 ? text.size() : next);
    // Trailing blanks are chopped, so runs of blanks, as in the double blanks row, leave longer
    // equal to head instead of head plus blanks.
    while (longer.endsWith(QLatin1Char(' ')))
        longer.chop(1);
    // Either no further word was found, or head plus the next word and an ellipsis would overflow,
    // which shows the cut kept as many words as fit.
    QVERIFY(longer == head || fm.horizontalAdvance(longer + QChar(0x2026)) > width);
}

void TestUiSizing::focusedButtonsShowTheirFocus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("push button") << "push";
    QTest::newRow("tool button") << "tool";
    QTest::newRow("list-only combo") << "combo";
}

namespace {

// Counts the pixels of a fresh grab that equal the palette's Highlight colour exactly, so blended
// edge pixels are not counted.
int highlightPixels(QWidget* button)
{
    const QColor highlight = button->palette().color(QPalette::Highlight);
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == highlight)
                ++count;
    return count;
}

} // namespace

// Compares highlight pixels on a button before and after it takes focus, for a push button, a tool
// button and a list-only combo.
void TestUiSizing::focusedButtonsShowTheirFocus()
{
    QFETCH(QString, kind);
    ui::installFocusStyle();
    ui::installFocusStyle();   // a second call keeps the one style
    QVERIFY(ui::focusStyleInstalled());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    QWidget* button = nullptr;
    if (kind == QLatin1String("combo")) {
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Factura"), QStringLiteral("Tiquete")});
        button = combo;
    } else {
        // The cast gives both branches of the conditional operator the same type.
        auto* b = kind == QLatin1String("tool") ? static_cast<QAbstractButton*>(new QToolButton) : new QPushButton;
        b->setText(QStringLiteral("&Grabar"));
        button = b;
    }
    // A fixed minimum size makes the expected frame predictable: at 80 by 32, the check below
    // needs at least 224 more highlight pixels.
    button->setMinimumSize(80, 32);
    layout->addWidget(other);
    layout->addWidget(button);
    window.show();
    // The test waits for an active window, not just an exposed one, because hasFocus only reports
    // true inside the active window.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The baseline is taken while the line edit has focus, so any highlight the button draws
    // anyway is subtracted.
    other->setFocus(Qt::OtherFocusReason);
    const int unfocused = highlightPixels(button);
    // The program moves the focus (as after Enter), not the keyboard.
    button->setFocus(Qt::OtherFocusReason);
    // QTRY_VERIFY polls while it processes events, since the focus change may take effect through
    // queued events.
    QTRY_VERIFY(button->hasFocus());
    const int focused = highlightPixels(button);
    // A 2-pixel frame all round the button.
    QVERIFY2(focused - unfocused >= 2 * (button->width() + button->height()),
             qPrintable(QStringLiteral("%1 -> %2").arg(unfocused).arg(focused)));
}

// The date and time panels must keep their place and size whatever text the prompt panel gets,
// from empty to 300 characters, and the window must not widen to fit it.
void TestUiSizing::statusBarDateAndTimePanelsKeepTheirWidth()
{
    support::FixedClock clock(QDateTime(QDate(2009, 5, 12), QTime(8, 5)));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch();
    auto* bar = new ui::StatusBar;
    layout->addWidget(bar);
    bar->panel(3).setText(QStringLiteral("Ingrese el nombre..."));
    bar->panel(1).setStyle(ui::StatusPanel::Style::Date);
    bar->panel(2).setStyle(ui::StatusPanel::Style::Time);
    window.resize(640, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect date = bar->panel(1).geometry();
    const QRect time = bar->panel(2).geometry();
    // The date panel must be at least as wide as the date text it shows.
    QVERIFY(date.width() >= bar->panel(1).fontMetrics().horizontalAdvance(bar->panel(1).text()));
    for (const QString& prompt : {QString(), QStringLiteral("Seleccione"),
                                  QString(300, QLatin1Char('x')),
                                  QStringLiteral("Ingrese o seleccione el nit(sin guiones o espacios en blanco)...")}) {
        bar->panel(3).setText(prompt);
        // qWait(0) lets the relayout after the new text run before the geometry is compared.
        QTest::qWait(0);
        QCOMPARE(bar->panel(1).geometry(), date);
        QCOMPARE(bar->panel(2).geometry(), time);
        QCOMPARE(window.width(), 640);
    }
}

// At 360 wide the long prompt cannot fit, so the panel must show it cut at a word with an ellipsis
// and keep the whole text in its tooltip.
void TestUiSizing::statusBarLongPromptIsCutAtAWordWithTooltip()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new ui::StatusBar;
    layout->addWidget(bar);
    ui::StatusPanel& prompt = bar->panel(3);
    bar->panel(1).setStyle(ui::StatusPanel::Style::Date);
    bar->panel(2).setStyle(ui::StatusPanel::Style::Time);
    window.resize(360, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString longText = QStringLiteral("Ingrese o seleccione el nit(sin guiones o espacios en blanco)...");
    prompt.setText(longText);
    // text() returns the whole text that was set, while QLabel::text() is what the label actually
    // displays.
    QCOMPARE(prompt.text(), longText);
    const QString shown = prompt.QLabel::text();
    QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < longText.size(), qPrintable(shown));
    // The shown part plus a blank must begin the full text, so the cut fell between words.
    QVERIFY(longText.startsWith(shown.chopped(1) + QLatin1Char(' ')));   // cut at a word
    QCOMPARE(prompt.toolTip(), longText);

    // Room again: the whole text, no tooltip.
    window.resize(1400, 60);
    QTest::qWait(50);
    qDebug() << bar->layout()->geometry() << bar->geometry() << prompt.geometry() << bar->layout()->count();
    // Relayout after the resize happens later, so the check is retried; its message reports
    // window, bar and panel widths and positions.
    QTRY_VERIFY2(prompt.QLabel::text() == longText, qPrintable(QStringLiteral("%1 %2 %3").arg(window.width()).arg(bar->width()).arg(prompt.width()) + QStringLiteral(" %1 %2 %3 %4").arg(bar->panel(1).x()).arg(bar->panel(2).x()).arg(prompt.x()).arg(prompt.maximumWidth())));
    // With the whole text shown, the tooltip must be empty again.
    QCOMPARE(prompt.toolTip(), QString());
    // After clear, text() must report empty as well, not the earlier full text.
    prompt.clear();
    QCOMPARE(prompt.text(), QString());
}

// The prompt panel must take nearly all the width the date and time panels leave, within 40 pixels
// for margins and spacing, and the panels must run date, time, prompt from left to right.
void TestUiSizing::statusBarTextPanelTakesTheSpareWidth()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new ui::StatusBar;
    layout->addWidget(bar);
    bar->panel(1).setStyle(ui::StatusPanel::Style::Date);
    bar->panel(2).setStyle(ui::StatusPanel::Style::Time);
    bar->panel(3);
    window.resize(800, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int fixed = bar->panel(1).width() + bar->panel(2).width();
    QVERIFY(bar->panel(3).width() > bar->width() - fixed - 40);
    QVERIFY(bar->panel(1).x() < bar->panel(2).x());
    QVERIFY(bar->panel(2).x() < bar->panel(3).x());
}

// QTEST_MAIN supplies main, which creates the QApplication these widget tests need and runs every
// slot.
QTEST_MAIN(TestUiSizing)
#include "test_ui_sizing.moc"
