#pragma once
// Where a user clicks on the program's controls, and input sent the way the window system sends
// it: to the window, which finds the widget under the pointer itself (as it does for a user's
// mouse), with the timestamps that make two presses a double click or not.
#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace support {

// The centre of a combo's arrow, in the combo's coordinates.
inline QPoint comboArrow(QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.subControls = QStyle::SC_All;
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo).center();
}

// A point of a widget (its centre when none is given) in its window's coordinates.
inline QPoint inWindow(QWidget* widget, QPoint at = {})
{
    return widget->mapTo(widget->window(), at.isNull() ? widget->rect().center() : at);
}

// A click (press and release) at a point of a widget, through its window.
inline void click(QWidget* widget, QPoint at = {})
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, at));
}

// A double click, as the window system delivers it: press, release, press (with the double
// click), release.
inline void doubleClick(QWidget* widget, QPoint at = {})
{
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, at));
}

// Turns the mouse wheel by notches (positive: away from the user, up a list) with the pointer
// at a point of a widget. The event goes to the widget's window as the window system hands it
// over: the window picks the widget under the pointer, and the application gives the focus to
// it or not and passes the event up to the parents that may scroll, as for a user's wheel.
inline void wheel(QWidget* widget, int notches, QPoint at = {})
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPoint local = inWindow(widget, at);
    QWheelEvent event(QPointF(local), QPointF(top->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window, &event);
    QApplication::processEvents();
}

} // namespace support
