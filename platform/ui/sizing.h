#pragma once
// Sizing helpers that make the forms fit what they show.
//
//   ui::fitToChars(cmbNit, 14);        // the combo shows 14 characters whole
//   ui::fitToMaxLength(this);          // every text box of the form as wide as its max length
//   ui::placeOnScreen(mainWindow, 0.8) // 80% of the screen's free area, centred
//   ui::openOnScreen(mainWindow, 0.8, least)   // the same, never smaller than least
//   ui::placeInArea(view, size, open)  // where a new child window goes in an MDI area
//   ui::installFocusStyle();           // keyboard focus drawn on every button (once, in main)
//
// A character here is an ordinary one of the box's font: the wider of an average digit and an
// average capital letter, so tax ids, amounts and names typed in capitals fit whole.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QFontMetrics;
class QLineEdit;
class QSize;
class QTableView;
class QWidget;

namespace ui {

// The pixels that nChars ordinary characters take in the font.
int charsWidth(const QFontMetrics& metrics, int nChars);

// Makes a text box (QLineEdit, an editable QComboBox, a spin box) wide enough to show nChars
// characters whole, frame and buttons included. It never gets narrower than that; when growable
// is false it does not get wider either. The count is kept on the box (fittedChars).
void fitToChars(QWidget* box, int nChars, bool growable = true);
// The count given to fitToChars for the box; 0 when it was never fitted.
int fittedChars(const QWidget* box);

// Fits every text box inside the widget to its maximum length: line edits with a max length,
// masked boxes with a mask, and combos whose edit box has a max length. Boxes without a limit
// (and combos fitted on their own) are left as they are. Short boxes (20 characters or fewer)
// keep their width; longer ones may grow with the form.
void fitToMaxLength(QWidget* widget);

// The characters a line edit holds at most: its max length, or the positions of a masked box's
// mask; 0 when it has no limit.
int textLimit(const QLineEdit* box);
int maskLength(const QString& mask);

// The inner width of a line edit where text shows (its width less frame, margins and cursor).
int textAreaWidth(const QWidget* lineEdit);

// Resizes a top-level window to share (0..1) of the free area of its screen, never below its
// minimum size nor beyond the screen, and centres it there.
void placeOnScreen(QWidget* window, double share);
// Resizes a top-level window to size, within its minimum size and the screen's free area, and
// centres it there.
void placeOnScreen(QWidget* window, const QSize& size);

// Sizes a top-level window as placeOnScreen(window, share) does, but never smaller than least
// (frame excluded) where the free area allows, and centres it. When it cannot have that much
// beside the frame the window system puts around it (the title bar), it is set to open maximized:
// the free area is then all it can have (and its normal size too). Returns true when it opens
// maximized.
bool openOnScreen(QWidget* window, double share, const QSize& least);

// The top-left corner, in the coordinates of an MDI area's view, for a new child window of size
// in a view of viewSize, beside the child windows already open (their geometries). The corner is
// always inside the view, so that what does not fit lies to the right and below, where the
// scroll bars reach it. The window goes where it shows whole if it can, and there where it
// covers the open ones least; then the highest place, then the leftmost. A window larger than
// the view goes to the view's top-left corner.
QPoint placeInArea(const QSize& viewSize, const QSize& size, const QList<QRect>& open);

// The height a table view needs to show rows whole rows of its present height below its column
// headers, frame included (no horizontal scroll bar).
int heightForRows(const QTableView* view, int rows);

// Draws a clear focus frame on push and tool buttons that have the focus, however it came
// (Tab, a click, or the program moving it after Enter). Installs a style over the current one;
// calling it again changes nothing.
void installFocusStyle();
bool focusStyleInstalled();

// Shows text in a box from its start: a read-only box too narrow for a long name shows its
// beginning, not its end.
void setTextFromStart(QLineEdit* box, const QString& text);

// The text cut after its last whole word that fits in width pixels, followed by "…"; the text
// itself when it fits. A first word that does not fit is cut at a character.
QString elideAtWord(const QString& text, const QFontMetrics& metrics, int width);

} // namespace ui
