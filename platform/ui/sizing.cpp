/*
 * Sizes text boxes, combos and spin boxes to a number of characters, places windows on the screen
 * and inside an MDI area, draws a focus frame over buttons and list-only combos through a proxy
 * style, and elides text at a word break. Widths are found by asking the widget's style for the
 * rectangle it gives the text at a very wide probe width: what the probe loses is the overhead
 * that fitToChars adds to the width of the characters. fitToChars records the character count in a
 * dynamic property, which fittedChars reads back and fitToMaxLength checks so that a combo fitted
 * already keeps its width.
 */
#include "platform/ui/sizing.h"

#include "platform/ui/masked_box.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <QWidget>
#include <cmath>

namespace ui {

namespace {

// The dynamic property fitToChars writes its count to; a widget never fitted reads back 0.
const char* const kFittedChars = "fittedChars";

// QLineEdit keeps this many pixels between its contents rectangle and its text on each side,
// and draws the cursor one pixel wide after the last character.
constexpr int kLineEditMargin = 2;
constexpr int kCursorWidth = 1;
// A measuring width far beyond any box, so that styles have room for their parts.
constexpr int kProbeWidth = 1000;

// Boxes this short keep their width when the form grows.
constexpr int kShortBox = 20;

// The width left for text in the box laid out at the given width: the style's contents rectangle
// minus the box's text margins, the margin on each side and the cursor. With a contents rectangle
// 996 wide and no text margins that is 996 - 4 - 1 = 991.
int lineEditTextArea(const QLineEdit* box, int width)
{
    QStyleOptionFrame opt;
    opt.initFrom(box);
    // The larger of the current and hinted height, so a box that has not been laid out yet still
    // gets a usable rectangle.
    opt.rect = QRect(0, 0, width, qMax(box->height(), box->sizeHint().height()));
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box);
    const QMargins text = box->textMargins();
    return contents.width() - text.left() - text.right() - 2 * kLineEditMargin - kCursorWidth;
}

// The pixels a box needs besides the text it shows.
int lineEditExtra(const QLineEdit* box)
{
    // The overhead is what the probe width loses to frame, margins and cursor: a text area of 991
    // gives 1000 - 991 = 9.
    return kProbeWidth - lineEditTextArea(box, kProbeWidth);
}

// The edit field a probe-wide combo leaves gives the arrow and frame overhead; on top comes the
// overhead of the inner line edit, or for a list-only combo the 5 pixels of margins and cursor a
// line edit would take.
int comboExtra(const QComboBox* combo)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.rect = QRect(0, 0, kProbeWidth, combo->sizeHint().height());
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const int inner = combo->lineEdit() ? lineEditExtra(combo->lineEdit())
                                        : 2 * kLineEditMargin + kCursorWidth;
    return kProbeWidth - field.width() + inner;
}

// The same probe for a spin box, with the up and down buttons counted so that the style leaves
// room for them.
int spinBoxExtra(const QAbstractSpinBox* spin)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.rect = QRect(0, 0, kProbeWidth, spin->sizeHint().height());
    const QRect field = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
    return kProbeWidth - field.width() + 2 * kLineEditMargin + kCursorWidth;
}

} // namespace

// Counts the positions an input mask shows: the case switches '>' and '<' take none, and an
// escaped character counts once with its backslash, so ">AA-999" gives 6.
int maskLength(const QString& mask)
{
    int n = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('>') || c == QLatin1Char('<'))
            continue;
        if (c == QLatin1Char('\\') && i + 1 < mask.size())
            ++i;   // the next character is a literal
        ++n;
    }
    return n;
}

int textLimit(const QLineEdit* box)
{
    if (const auto* masked = qobject_cast<const MaskedBox*>(box); masked && !masked->Mask().isEmpty())
        return maskLength(masked->Mask());   // a masked box shows every position of its mask
    // 32767 is QLineEdit's default maximum length, taken here as no limit (0).
    return box->maxLength() < 32767 ? box->maxLength() : 0;
}

namespace {

// Draws the focus of buttons whichever way the focus came, in the highlight colour.
class FocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Draws the button as the base style does, then adds the focus frame whenever the button has
    // the focus.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && (option->state & State_HasFocus))
            drawFocus(option, painter);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ToolButton && (option->state & State_HasFocus))
            drawFocus(option, painter);
        // A list-only combo has no text cursor to show where the focus is: it gets the frame
        // the buttons get (an editable one shows the focus in its text box).
        if (control == CC_ComboBox && (option->state & State_HasFocus)) {
            const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            if (combo && !combo->editable)
                drawFocus(option, painter);
        }
    }

private:
    // A 2-pixel rectangle in the highlight colour, 2 pixels inside the control; the painter's
    // state is saved and restored so the caller's drawing goes on unchanged.
    static void drawFocus(const QStyleOption* option, QPainter* painter)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->drawRect(QRectF(option->rect).adjusted(2, 2, -2, -2));
        painter->restore();
    }
};

// The style installFocusStyle made; the guarded pointer turns null once the application deletes
// that style.
QPointer<QStyle>& installedFocusStyle()
{
    static QPointer<QStyle> style;
    return style;
}

} // namespace

// The width per character is the wider of the average digit and the average capital, rounded up
// only after multiplying: digits 70 px wide and capitals 208 px give max(7.0, 8.0) = 8, so 5
// characters take 40. A negative count gives 0.
int charsWidth(const QFontMetrics& metrics, int nChars)
{
    static const QString digits = QStringLiteral("0123456789");
    static const QString capitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double perChar = qMax(metrics.horizontalAdvance(digits) / double(digits.size()),
                                metrics.horizontalAdvance(capitals) / double(capitals.size()));
    return int(std::ceil(perChar * qMax(0, nChars)));
}

// The width is the characters plus half a character plus the overhead: at 8 px a character and 9
// px of overhead, 10 characters give 80 + 4 + 9 = 93. Widgets other than combos, spin boxes and
// line edits are left untouched and unrecorded.
void fitToChars(QWidget* box, int nChars, bool growable)
{
    if (!box || nChars <= 0)
        return;
    // Polishing first, so that the style and font measured are the ones the widget will draw with.
    box->ensurePolished();
    int extra = 0;
    if (auto* combo = qobject_cast<QComboBox*>(box))
        extra = comboExtra(combo);
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(box))
        extra = spinBoxExtra(spin);
    else if (auto* edit = qobject_cast<QLineEdit*>(box))
        extra = lineEditExtra(edit);
    else
        return;
    // Half a character to spare for texts whose letters run wider than the average.
    const int width = charsWidth(box->fontMetrics(), nChars) + charsWidth(box->fontMetrics(), 1) / 2 + extra;
    box->setProperty(kFittedChars, nChars);
    // A growable box keeps the width as its minimum and may widen with the form; a maximum below
    // the width is lifted so the minimum can be met.
    if (growable) {
        box->setMinimumWidth(width);
        if (box->maximumWidth() < width)
            box->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        box->setFixedWidth(width);
    }
}

int fittedChars(const QWidget* box)
{
    return box ? box->property(kFittedChars).toInt() : 0;
}

// Walks every line edit under the widget. The line edit inside a combo sizes the combo itself,
// unless the combo was fitted already; the one inside a spin box is passed over; any other is
// fitted to its own limit. A limit above 20 characters leaves the box growable.
void fitToMaxLength(QWidget* widget)
{
    if (!widget)
        return;
    for (QLineEdit* edit : widget->findChildren<QLineEdit*>()) {
        QWidget* owner = edit->parentWidget();
        if (auto* combo = qobject_cast<QComboBox*>(owner)) {
            const int n = textLimit(edit);
            if (n > 0 && fittedChars(combo) == 0)
                fitToChars(combo, n, n > kShortBox);
            continue;
        }
        if (qobject_cast<QAbstractSpinBox*>(owner))
            continue;
        if (const int n = textLimit(edit); n > 0)
            fitToChars(edit, n, n > kShortBox);
    }
}

int textAreaWidth(const QWidget* lineEdit)
{
    const auto* edit = qobject_cast<const QLineEdit*>(lineEdit);
    // Measured at the box's current width; 0 for anything that is not a line edit.
    return edit ? lineEditTextArea(edit, edit->width()) : 0;
}

namespace {

QRect freeArea(const QWidget* window)
{
    // The window's own screen, else the primary one; with no screen at all the free area is empty.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void placeOnScreen(QWidget* window, double share)
{
    if (!window)
        return;
    const QRect free = freeArea(window);
    // The share is clamped to 0.1..1: 0.5 of a free area of 1920 x 1040 asks for 960 x 520.
    share = qBound(0.1, share, 1.0);
    placeOnScreen(window, QSize(int(free.width() * share), int(free.height() * share)));
}

void placeOnScreen(QWidget* window, const QSize& wanted)
{
    if (!window)
        return;
    const QRect free = freeArea(window);
    if (free.isEmpty())
        return;
    // The wanted size grows to the window's smallest sizes and is then capped by the free area, so
    // the screen wins over the minimum.
    const QSize size = wanted.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize()).boundedTo(free.size());
    window->resize(size);
    // Centred in the free area: width 960 in a free area at x 0 and 1920 wide starts at x 480.
    window->move(free.x() + (free.width() - size.width()) / 2, free.y() + (free.height() - size.height()) / 2);
}

bool openOnScreen(QWidget* window, double share, const QSize& least)
{
    if (!window)
        return false;
    const QRect free = freeArea(window);
    if (free.isEmpty())
        return false;
    share = qBound(0.1, share, 1.0);
    const QSize wanted = QSize(int(free.width() * share), int(free.height() * share)).expandedTo(least);
    // The window system adds a title bar above the window (and a thin frame) that are not known
    // before the window is first shown: leave room for them.
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const QSize framed = wanted + QSize(2 * border, titleBar + 2 * border);
    // The window is maximized when the framed size does not fit: with a 30-pixel title bar and a
    // 4-pixel border, a wanted height of 1010 makes 1048, more than a free height of 1040.
    const bool maximized = framed.width() > free.width() || framed.height() > free.height();
    // A maximized window is given the whole free area as its normal size too, so that it has it
    // where the window system does not maximize (no window manager).
    placeOnScreen(window, maximized ? free.size() : wanted);
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return maximized;
}

// Picks the corner where the new window is least outside the view, then covers the open windows
// least, then lies highest and then furthest left. x 0 and y 0 always pass the test below, so a
// corner is always found. With a view of 800 x 600, a 300 x 200 window and one open window at 0,0
// sized 400 x 300, corners 400,0 and 500,0 cover nothing and 400,0 wins by lying further left.
QPoint placeInArea(const QSize& viewSize, const QSize& size, const QList<QRect>& open)
{
    const QRect view(QPoint(0, 0), viewSize);
    // Candidate corners: the view's edges and the edges of the open windows, as long as the
    // corner is inside the view.
    QList<int> xs{0, viewSize.width() - size.width()};
    QList<int> ys{0, viewSize.height() - size.height()};
    for (const QRect& r : open) {
        // right() and bottom() are inclusive, hence the + 1 for the corner just past an open
        // window.
        xs << r.right() + 1 << r.left() - size.width();
        ys << r.bottom() + 1 << r.top() - size.height();
    }
    const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    QPoint best;
    bool found = false;
    qint64 bestHidden = 0, bestCovered = 0;
    for (int y : ys) {
        // qMax(1, ...) keeps 0 as a candidate even when the view has no height or width.
        if (y < 0 || y >= qMax(1, viewSize.height()))
            continue;
        for (int x : xs) {
            if (x < 0 || x >= qMax(1, viewSize.width()))
                continue;
            const QRect at(QPoint(x, y), size);
            const qint64 hidden = area(at) - area(at.intersected(view));
            qint64 covered = 0;
            for (const QRect& r : open)
                covered += area(at.intersected(r));
            const bool better = !found || hidden < bestHidden
                || (hidden == bestHidden && (covered < bestCovered
                    || (covered == bestCovered && (y < best.y() || (y == best.y() && x < best.x())))));
            if (better) {
                best = QPoint(x, y);
                bestHidden = hidden;
                bestCovered = covered;
                found = true;
            }
        }
    }
    return best;
}

int heightForRows(const QTableView* view, int rows)
{
    if (!view)
        return 0;
    const QHeaderView* columns = view->horizontalHeader();
    const int head = columns->isVisibleTo(view) ? columns->sizeHint().height() : 0;
    // Both frame sides, the column header when it shows, and the default row height per row: a
    // 1-pixel frame, a 25-pixel header and 10 rows of 30 give 327.
    return 2 * view->frameWidth() + head + rows * view->verticalHeader()->defaultSectionSize();
}

void installFocusStyle()
{
    if (focusStyleInstalled())
        return;
    // The base is a new copy of the current style made by its name; the proxy draws through it.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    auto* style = new FocusStyle(base);   // the proxy owns its base style
    QApplication::setStyle(style);        // the application owns the style
    installedFocusStyle() = style;
}

bool focusStyleInstalled()
{
    // True only while the application still uses exactly this style; a later setStyle, or the
    // style's deletion, makes it false and lets installFocusStyle install a new one.
    return installedFocusStyle() && QApplication::style() == installedFocusStyle();
}

void setTextFromStart(QLineEdit* box, const QString& text)
{
    if (!box)
        return;
    box->setText(text);
    // The cursor goes back to the start, so a text wider than the box shows its beginning rather
    // than its end.
    box->setCursorPosition(0);
}

// A text that fits comes back whole; otherwise the longest run of words that fits with the
// ellipsis, for instance "Open customer…" when "Open customer orders" is too wide. When not even
// the first word fits, the text is cut per character by Qt's own elision.
QString elideAtWord(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("…");
    const int room = width - metrics.horizontalAdvance(ellipsis);
    QString best;
    for (qsizetype space = text.indexOf(QLatin1Char(' ')); space > 0;
         space = text.indexOf(QLatin1Char(' '), space + 1)) {
        const QString head = text.left(space).trimmed();
        // Each head is longer than the one before, so the first that is too wide ends the search.
        if (metrics.horizontalAdvance(head) > room)
            break;
        if (!head.isEmpty())
            best = head;
    }
    if (best.isEmpty())
        return metrics.elidedText(text, Qt::ElideRight, width);
    return best + ellipsis;
}

} // namespace ui
