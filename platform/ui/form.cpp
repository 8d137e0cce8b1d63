#include "platform/ui/form.h"

#include "platform/basic/basic.h"
#include "platform/db/db_error.h"
#include "platform/ui/db_combo.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/masked_box.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/sizing.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <utility>

namespace ui {

// ---------------------------------------------------------------------------------------------
// Handler depth and the queue of focus moves.

namespace {

struct FocusState {
    int depth = 0;
    bool draining = false;
    QList<QPointer<QWidget>> queue;
    // Every move asked for (SetFocus) counts here; the last one asked for is kept.
    quint64 asked = 0;
    QPointer<QWidget> lastAsked;
    // The refusals given in this user action: prompt and the field they sent the focus to.
    QList<QPair<QString, QPointer<QWidget>>> refusals;
};

FocusState& focusState()
{
    static FocusState state;
    return state;
}

std::function<void(QWidget*, bool)>& focusTrace()
{
    static std::function<void(QWidget*, bool)> trace;
    return trace;
}

std::function<void(Form&)>& modalRunner()
{
    static std::function<void(Form&)> runner;
    return runner;
}

QPointer<QMdiArea>& mainArea()
{
    static QPointer<QMdiArea> area;
    return area;
}

void noteFocusMove(QWidget* widget);

void applyFocus(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window->isVisible() && !window->isActiveWindow())
        window->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    // When the window is not active yet (a message box has just closed and the window manager
    // hands the activation back later), Qt delivers the focus only with the activation. The move
    // was asked for now, so its handlers run now; the focus-in that comes with the activation
    // then finds the move made and runs nothing.
    noteFocusMove(widget);
}

void drainFocusQueue()
{
    FocusState& s = focusState();
    s.draining = true;
    int moves = 0;
    while (!s.queue.isEmpty()) {
        QPointer<QWidget> widget = s.queue.takeFirst();
        if (!widget)
            continue;
        if (++moves > kFocusCascadeLimit) {
            qWarning("Focus moves stopped after %d in a row (runaway cascade); last target: %s",
                     kFocusCascadeLimit, qPrintable(widget->objectName()));
            s.queue.clear();
            break;
        }
        applyFocus(widget);
    }
    s.draining = false;
}

// Gives a modal form's handlers a handler stack of their own: the caller that opened it is still
// inside its handler, and its pending focus moves wait until the modal form has closed.
class FocusFrame {
public:
    FocusFrame() : saved_(std::move(focusState())) { focusState() = FocusState(); }
    ~FocusFrame() { focusState() = std::move(saved_); }
private:
    FocusState saved_;
};

void reportRunTimeError(int number, const QString& description)
{
    const QString text = number ? QStringLiteral("Se ha producido el error '%1' en tiempo de ejecución:\n\n%2")
                                      .arg(number)
                                      .arg(description)
                                : QStringLiteral("Se ha producido un error en tiempo de ejecución:\n\n%1").arg(description);
    MsgBox(text, vbCritical);
}

// The control a widget belongs to: a combo's line edit and its open list belong to the combo, the
// edit of a spin box to the spin box, a view's viewport to the view; any other widget is a control
// of its own.
QWidget* controlOf(QWidget* widget)
{
    QWidget* control = widget;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
        control = area;
    for (QWidget* w = widget; w && !qobject_cast<Form*>(w); w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            control = w;
        if (w->isWindow() && w->windowType() != Qt::Popup)
            break;
    }
    return control;
}

// Where a focus widget is: its form (none for a message box, another window, the main window's
// menu bar) and the control it belongs to.
struct FocusPlace {
    Form* form = nullptr;
    QWidget* control = nullptr;
};

FocusPlace placeOf(QWidget* widget)
{
    // The focus in a hidden widget (the list of a combo closed before, which a platform may hand
    // the focus to when another pop-up closes) is in no field.
    if (!widget->isVisible())
        return {};
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* form = qobject_cast<Form*>(w))
            return {form, controlOf(widget)};
        // A pop-up (a combo's list, a context menu) belongs to the widget that opened it; any
        // other window (a message box over the form) is not part of the form.
        if (w->isWindow() && w->windowType() != Qt::Popup)
            return {};
    }
    return {};
}

int keyAsciiOf(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return 0;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event.key() >= Qt::Key_A
        && event.key() <= Qt::Key_Z)
        return event.key() - Qt::Key_A + 1;
    if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return 0;
    const QString text = event.text();
    if (text.size() != 1)
        return 0;
    const ushort c = text.at(0).unicode();
    if (c < 32 || c == 127)
        return 0;
    return c;
}

int qtKeyOf(int keyAscii)
{
    switch (keyAscii) {
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 8: return Qt::Key_Backspace;
    }
    const QChar c(keyAscii);
    if (keyAscii < 128 && c.isLetter())
        return Qt::Key_A + (c.toUpper().unicode() - 'A');
    return c.toUpper().unicode();
}

QString textOf(int keyAscii)
{
    return QString(QChar(keyAscii));
}

} // namespace

// The outermost scope is one user action (a key, a click, a focus change and every focus move
// that follows from it): the refusals it gives are remembered for its length only.
HandlerScope::HandlerScope()
{
    FocusState& s = focusState();
    if (s.depth++ == 0 && !s.draining)
        s.refusals.clear();
}

HandlerScope::~HandlerScope()
{
    FocusState& s = focusState();
    if (--s.depth != 0 || s.draining)
        return;
    if (!s.queue.isEmpty())
        drainFocusQueue();
    s.refusals.clear();
}

void runHandler(const std::function<void()>& fn)
{
    HandlerScope scope;
    try {
        fn();
    } catch (const db::DbError& e) {
        reportRunTimeError(e.number(), e.description());
    } catch (const basic::RuntimeError& e) {
        reportRunTimeError(e.number(), e.description());
    } catch (const std::exception& e) {
        reportRunTimeError(0, QString::fromLocal8Bit(e.what()));
    }
}

void SetFocus(QWidget* widget)
{
    if (!widget)
        return;
    FocusState& s = focusState();
    s.queue.append(widget);
    ++s.asked;
    s.lastAsked = widget;
    if (s.depth == 0 && !s.draining)
        drainFocusQueue();
}

void Refuse(QWidget* field, const QString& prompt, int style, const QString& title)
{
    FocusState& s = focusState();
    const auto refusal = qMakePair(prompt, QPointer<QWidget>(field));
    if (!s.refusals.contains(refusal)) {
        s.refusals.append(refusal);
        MsgBox(prompt, style, title);
    }
    SetFocus(field);
}

void setFocusTrace(std::function<void(QWidget*, bool)> trace)
{
    focusTrace() = std::move(trace);
}

void setModalRunner(std::function<void(Form&)> runner)
{
    modalRunner() = std::move(runner);
}

// ---------------------------------------------------------------------------------------------
// Which form is active.

class ActivationTracker {
public:
    static ActivationTracker& instance()
    {
        static ActivationTracker tracker;
        return tracker;
    }

    void setActive(Form* form)
    {
        if (active_ == form)
            return;
        QPointer<Form> previous = active_;
        active_ = form;
        if (previous && previous->loaded_)
            runHandler([&] { previous->Form_Deactivate(); });
        if (form && form->loaded_ && active_ == form)
            runHandler([&] { form->Form_Activate(); });
    }

    // An unloading form stops being the active one without a Deactivate. When a window of its own
    // goes away, the active MDI child becomes the active form again.
    void forget(Form* form)
    {
        if (active_ != form)
            return;
        active_ = nullptr;
        if (form->subWindow_)
            return;
        if (QMdiArea* area = mainArea()) {
            if (QMdiSubWindow* window = area->activeSubWindow() ? area->activeSubWindow() : area->currentSubWindow()) {
                auto* child = qobject_cast<Form*>(window->widget());
                if (child && child != form && child->loaded_)
                    setActive(child);
            }
        }
    }

    // While a child form is taken out of its area, the area's own choice of the next active
    // window waits: the unloading form finishes first (see Form::Unload).
    bool suspended = false;

    // Makes the area's active child the active form, activating the most recent one when the
    // area has none active.
    void syncWithArea(QMdiArea* area)
    {
        if (!area)
            return;
        if (!area->activeSubWindow()) {
            const QList<QMdiSubWindow*> rest = area->subWindowList(QMdiArea::ActivationHistoryOrder);
            if (!rest.isEmpty())
                area->setActiveSubWindow(rest.last());
        }
        if (QMdiSubWindow* window = area->activeSubWindow()) {
            auto* form = qobject_cast<Form*>(window->widget());
            if (form && form->loaded_)
                setActive(form);
        }
    }

    // The form that holds the focus widget is the active one: this notices the return to a
    // window whose activation no other signal reports (the main window after a dialog form).
    // Then the form hears which of its controls has the focus now.
    void watchFocus()
    {
        if (watchingFocus_ || !qApp)
            return;
        watchingFocus_ = true;
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
            if (now)
                focusArrived(now);
        });
    }

    // The focus is (or is to be, when its window comes back) in widget: the form it belongs to
    // becomes the active one and its field handlers run when the field changed.
    void focusArrived(QWidget* widget)
    {
        if (suspended)
            return;
        const FocusPlace place = placeOf(widget);
        if (!place.form || !place.form->loaded_)
            return;
        QPointer<Form> form = place.form;
        setActive(form);
        if (form && form->loaded_)
            form->fieldEntered(place.control);
    }

    void hook(QMdiArea* area)
    {
        watchFocus();
        if (!area || area->property("zalActivationHooked").toBool())
            return;
        area->setProperty("zalActivationHooked", true);
        QObject::connect(area, &QMdiArea::subWindowActivated, area, [this](QMdiSubWindow* window) {
            // A null window means the area lost the activation to another window (a message box,
            // a dialog): that is no change of the active form.
            if (!window || suspended)
                return;
            auto* form = qobject_cast<Form*>(window->widget());
            if (form && form->loaded_)
                setActive(form);
        });
    }

    Form* active() const { return active_; }

private:
    QPointer<Form> active_;
    bool watchingFocus_ = false;
};

namespace {

void noteFocusMove(QWidget* widget)
{
    if (widget && widget->isVisible() && widget->isEnabled())
        ActivationTracker::instance().focusArrived(widget);
}

} // namespace

Form* activeForm()
{
    return ActivationTracker::instance().active();
}

void setMainMdiArea(QMdiArea* area)
{
    mainArea() = area;
    ActivationTracker::instance().hook(area);
}

QMdiArea* mainMdiArea()
{
    return mainArea();
}

bool unloadMdiChildren(QMdiArea* area, int unloadMode)
{
    if (!area)
        return true;
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        auto* form = qobject_cast<Form*>((*it)->widget());
        if (form && form->isLoaded() && !form->Unload(unloadMode))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Event routing.

namespace detail {

// What reaches a control of the form from the user's hands.
enum class Input { Press, Release, DoubleClick, AccessKey, Wheel };

// The form's one event filter: on every widget of the form, it routes keys, focus changes and
// clicks to the form's handlers and decides, for every kind of input aimed at a control, whether
// that control may act (admits).
class Router : public QObject {
public:
    explicit Router(QObject* parent) : QObject(parent) {}

    // Off once the form is being destroyed: its handlers belong to parts already gone.
    bool enabled = true;

    // A routed handler call.
    void call(const std::function<void()>& handler) const
    {
        if (enabled && handler)
            runHandler(handler);
    }

    // The focus has moved to control, a control of this form. Leaving a field and entering
    // another are what the form hears of it: a window losing and getting back the activation,
    // and a combo opening or closing its own list, leave the field as it was, so they run
    // nothing, however many focus events Qt sends for them. The two handlers run in one scope:
    // the moves they ask for are made once both have run.
    // When the LostFocus of the field left asks for the focus elsewhere, the control arrived at
    // (the one the user clicked or tabbed into) is passed over: none of its handlers run, and the
    // end of the scope moves the focus on to where the leaving handler sent it, which is entered
    // in full. The form's focus is then not in the control, so the input that brought the focus
    // there does nothing (admits).
    void fieldEntered(QWidget* control)
    {
        // The field the focus is in already, or the one being entered: a message box of the
        // leaving handler hands the focus back to it when it closes.
        if (!enabled || control == field_)
            return;
        const QPointer<QWidget> left = field_;
        const bool wasEntered = entered_;
        field_ = control;
        entered_ = false;
        HandlerScope scope;
        const quint64 askedBefore = focusState().asked;
        if (left && wasEntered) {
            if (focusTrace())
                focusTrace()(left, false);
            const auto it = routes_.constFind(left.data());
            if (it != routes_.constEnd())
                call(it->lostFocus);
        }
        // A message box of the leaving handler may have handed the focus to another field when it
        // closed: that one has been entered instead.
        if (field_ != control)
            return;
        // The field left asked for the focus somewhere else: the control is passed over.
        const FocusState& s = focusState();
        if (s.asked != askedBefore && s.lastAsked != control)
            return;
        entered_ = true;
        if (focusTrace())
            focusTrace()(control, true);
        const auto it = routes_.constFind(control);
        if (it != routes_.constEnd())
            call(it->gotFocus);
    }

    QWidget* field() const { return field_; }

    struct Routes {
        std::function<void(int&)> keyPress;
        std::function<void()> gotFocus;
        std::function<void()> lostFocus;
        std::function<void()> mouseClick;      // for widgets without a click signal
        std::function<void()> mouseDblClick;   // for widgets without a double-click signal
        QMetaObject::Connection change;
        QMetaObject::Connection click;
        QMetaObject::Connection dblClick;
    };

    Routes& routesOf(QWidget* widget)
    {
        if (!routes_.contains(widget)) {
            watch(widget);
            // An editable combo hands its keys to its line edit; keys sent straight to the line
            // edit are routed to the combo's handler too.
            if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
                keyAliases_.insert(combo->lineEdit(), widget);
                watch(combo->lineEdit());
            }
            // A grid or list takes its mouse input in its viewport.
            if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                watch(view->viewport());
            connect(widget, &QObject::destroyed, this, [this, widget] {
                routes_.remove(widget);
                for (auto it = keyAliases_.begin(); it != keyAliases_.end();)
                    it = it.value() == widget ? keyAliases_.erase(it) : std::next(it);
            });
        }
        return routes_[widget];
    }

    // Puts the filter on a widget of the form and on everything inside it (not on windows of
    // their own, such as a message box or a combo's list, nor on another form); widgets made
    // later are taken when they are first shown.
    void watchTree(QWidget* root)
    {
        watch(root);
        for (QObject* child : root->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow() && !qobject_cast<Form*>(widget))
                watchTree(widget);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!enabled)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return routeKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::Shortcut:
            return !admits(static_cast<QWidget*>(watched), Input::AccessKey);
        case QEvent::MouseButtonPress:
            return routePress(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return routeMouse(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event), Input::Release);
        case QEvent::MouseButtonDblClick:
            return routeMouse(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event), Input::DoubleClick);
        case QEvent::Wheel:
            return routeWheel(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
        case QEvent::ChildPolished:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
                child && !child->isWindow() && !qobject_cast<Form*>(child))
                watchTree(child);
            return false;
        default:
            return false;
        }
    }

private:
    void watch(QWidget* widget)
    {
        if (watched_.contains(widget))
            return;
        watched_.insert(widget);
        widget->installEventFilter(this);
        // The wheel never brings the focus (see admits): a combo or a spin box that would take
        // it with the wheel takes it only as every other control does.
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        connect(widget, &QObject::destroyed, this, [this, widget] { watched_.remove(widget); });
    }

    // Whether the form's focus is in the control (the field its handlers saw last).
    bool holds(QWidget* control) const
    {
        return field_ && (field_ == control || control->isAncestorOf(field_));
    }

    // The wheel acts on these wherever the focus is, and gives them no focus. A grid, a list and
    // a scroll area only move what is in view (their rows, their contents): what they hold and
    // what they show as chosen stay. A tab bar turns its page, one tab a notch.
    static bool scrolls(QWidget* control)
    {
        return qobject_cast<QAbstractScrollArea*>(control) || qobject_cast<QScrollBar*>(control)
            || qobject_cast<QTabBar*>(control);
    }

    // The one rule for input aimed at a control of the form: the control acts only when the
    // form's focus is in it.
    // - A press and an access key bring the focus to their control first, as for the user they
    //   do: Qt gives the focus with the press, and the access key's is given here. The handlers
    //   of that move run (the field left, the control's own guard) and may send the focus
    //   elsewhere, and then the input does nothing more: no list opens, no button acts, no row
    //   is chosen. Each leaving handler in a chain thus takes a press of its own.
    // - A release acts where the focus is, so it does what its press did.
    // - A double click is the second press of its click: it brings the focus as a press does and
    //   acts only when the focus stays in its control, and then it acts whole (see routeMouse).
    // - The wheel never moves the focus: over the control the focus is in, it acts; over another
    //   it changes nothing, though what scrolls scrolls and a tab bar turns its page.
    // A control that does not take the focus the way the input comes (a tool button that takes
    // no click focus, a tab bar) acts as it always does.
    bool admits(QWidget* target, Input input)
    {
        QWidget* control = controlOf(target);
        if (!control->isEnabled())
            return true;
        switch (input) {
        case Input::Press:
        case Input::Release:
        case Input::DoubleClick:
            if (!(control->focusPolicy() & Qt::ClickFocus))
                return true;
            return !field_ || holds(control);
        case Input::AccessKey:
            if (!qobject_cast<QAbstractButton*>(control) || control->focusPolicy() == Qt::NoFocus)
                return true;
            if (!holds(control))
                ui::SetFocus(control);
            return holds(control);
        case Input::Wheel: {
            if (scrolls(control))
                return true;
            const QWidget* focus = QApplication::focusWidget();
            return holds(control) && focus && (focus == control || control->isAncestorOf(focus));
        }
        }
        return true;
    }

    // A press the control may not act on is kept from it; the double click that may follow is
    // told so (see routeMouse).
    bool routePress(QWidget* watched, QMouseEvent* press)
    {
        const bool admitted = admits(watched, Input::Press);
        notePress(admitted ? nullptr : watched, press->button());
        return !admitted;
    }

    void notePress(QWidget* passedOver, Qt::MouseButton button)
    {
        pressPassedOver_ = passedOver;
        pressPassedOverButton_ = button;
    }

    // A release is a click and a double click a double click for widgets without such signals
    // (a label, a text box); a press is neither.
    // A double click is the second press of its click: Qt has brought the focus with it as with
    // any press, and the field left may have sent the focus elsewhere again (each leaving handler
    // takes a press of its own), and then it does nothing. When it does reach its control but
    // the first press did not (that press went to a leaving handler), the control is given the
    // press it missed first: a double click acts whole or not at all, so a grid's double click
    // chooses the row under the mouse and runs the form's double-click handler on it, never only
    // the one or the other.
    bool routeMouse(QWidget* watched, QMouseEvent* mouse, Input input)
    {
        if (!admits(watched, input)) {
            if (input == Input::DoubleClick)
                notePress(watched, mouse->button());
            return true;
        }
        if (input == Input::DoubleClick) {
            const bool missedItsPress = pressPassedOver_ == watched && pressPassedOverButton_ == mouse->button();
            notePress(nullptr, mouse->button());
            if (missedItsPress) {
                QPointer<QWidget> target = watched;
                QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(),
                                  mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                                  mouse->pointingDevice());
                QCoreApplication::sendEvent(watched, &press);
                if (!target || !admits(target, input))
                    return true;
            }
        }
        const auto it = routes_.constFind(watched);
        if (it == routes_.constEnd())
            return false;
        if (mouse->button() != Qt::LeftButton || !watched->rect().contains(mouse->position().toPoint()))
            return false;
        call(input == Input::Release ? it->mouseClick : it->mouseDblClick);
        return false;
    }

    // The wheel goes to the control the focus is in. Over another one it does nothing there and
    // goes on to the widgets around, one of which may scroll (the return's lines). Over the combo
    // the focus is in, each notch is the arrow key: the choice moves one row, and whatever the
    // arrow key runs runs.
    bool routeWheel(QWidget* watched, QWheelEvent* event)
    {
        if (!admits(watched, Input::Wheel)) {
            event->ignore();
            return true;
        }
        auto* combo = qobject_cast<QComboBox*>(controlOf(watched));
        if (!combo)
            return false;
        event->accept();
        if (wheelCombo_ != combo)
            wheelTurned_ = 0;
        wheelCombo_ = combo;
        wheelTurned_ += event->angleDelta().y();
        while (qAbs(wheelTurned_) >= kWheelNotch) {
            // A notch whose handlers took the focus elsewhere ends the turn.
            if (!wheelCombo_ || !admits(wheelCombo_, Input::Wheel)) {
                wheelTurned_ = 0;
                break;
            }
            const bool up = wheelTurned_ > 0;
            wheelTurned_ -= up ? kWheelNotch : -kWheelNotch;
            const Qt::Key key = up ? Qt::Key_Up : Qt::Key_Down;
            // The arrow key goes where a typed one goes: to the widget the focus is in.
            QPointer<QWidget> receiver = QApplication::focusWidget();
            if (!receiver || (receiver != wheelCombo_ && !wheelCombo_->isAncestorOf(receiver)))
                receiver = wheelCombo_.data();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(receiver, &press);
            if (receiver) {
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QCoreApplication::sendEvent(receiver, &release);
            }
        }
        return true;
    }

    bool routeKey(QObject* watched, QKeyEvent* event)
    {
        if (replaying_)
            return false;
        if (QObject* combo = keyAliases_.value(watched)) {
            // A key sent straight to a combo's line edit takes the combo's way: the combo routes
            // it and hands it on to its line edit, and an Enter it leaves goes up from the combo
            // (not a second time through it).
            QCoreApplication::sendEvent(combo, event);
            event->accept();   // already handed up from the combo where nobody took it
            return true;
        }
        QObject* control = watched;
        const auto it = routes_.constFind(control);
        if (it == routes_.constEnd() || !it->keyPress)
            return false;
        const int typed = keyAsciiOf(*event);
        if (typed == 0)
            return false;
        int keyAscii = typed;
        const auto handler = it->keyPress;
        QPointer<QObject> receiver = watched;
        call([&] { handler(keyAscii); });
        if (keyAscii == 0)
            return true;
        // An Enter that a control's handler has seen is done with: it must not travel on to the
        // form and click a button that the handler has just moved the focus to.
        if (typed == 13 && keyAscii == 13)
            return true;
        if (keyAscii == typed || !receiver)
            return false;
        // The handler typed another character in place of this one.
        QKeyEvent replaced(QEvent::KeyPress, qtKeyOf(keyAscii),
                           event->modifiers() & ~(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
                           textOf(keyAscii), event->isAutoRepeat(), event->count());
        replaying_ = true;
        QCoreApplication::sendEvent(receiver, &replaced);
        replaying_ = false;
        return true;
    }

    static constexpr int kWheelNotch = 120;   // the turn of one notch, in eighths of a degree

    QHash<QObject*, Routes> routes_;
    QHash<QObject*, QObject*> keyAliases_;
    QSet<QObject*> watched_;
    QPointer<QWidget> pressPassedOver_;   // the widget whose last press was kept from it
    Qt::MouseButton pressPassedOverButton_ = Qt::NoButton;
    QPointer<QComboBox> wheelCombo_;   // the combo the wheel turned last, and the turn not yet a notch
    int wheelTurned_ = 0;
    bool replaying_ = false;
    QPointer<QWidget> field_;   // the control the form's focus is in
    bool entered_ = false;      // its GotFocus has run (not while the field before is being left, nor when passed over)
};

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Form.

Form::Form(QWidget* parent)
    : QWidget(parent, Qt::Window), router_(new detail::Router(this)), owner_(parent)
{
    ActivationTracker::instance().watchFocus();
}

Form::~Form()
{
    router_->enabled = false;
    loaded_ = false;
    ActivationTracker& tracker = ActivationTracker::instance();
    tracker.forget(this);
    if (QMdiSubWindow* window = subWindow_) {
        subWindow_ = nullptr;
        const bool wasSuspended = tracker.suspended;
        tracker.suspended = true;
        window->setWidget(nullptr);
        window->hide();
        window->deleteLater();
        tracker.suspended = wasSuspended;
    }
}

void Form::Load()
{
    if (loaded_)
        return;
    loaded_ = true;
    everLoaded_ = true;
    // The form's filter decides for all of its controls, those without handlers too.
    router_->watchTree(this);
    // Enter must never press a default button of the form.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    HandlerScope scope;
    runHandler([this] { Form_Load(); });
    if (!loaded_)
        return;
    emit loaded();
    // A child form shows itself in the MDI area as soon as it is loaded.
    if (mdiChild_ && !modal_ && mdiArea() && !isVisible()) {
        showNormalOrChild();
        ActivationTracker::instance().setActive(this);
    }
}

void Form::Show()
{
    HandlerScope scope;
    Load();
    if (!loaded_)
        return;
    showNormalOrChild();
    ActivationTracker::instance().setActive(this);
}

void Form::Hide()
{
    if (subWindow_)
        subWindow_->hide();
    QWidget::hide();
}

void Form::showNormalOrChild()
{
    QMdiArea* area = mdiArea();
    if (mdiChild_ && area && !modal_) {
        if (!subWindow_) {
            subWindow_ = area->addSubWindow(this);
            subWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
            placeInItsArea(area);
            ActivationTracker::instance().hook(area);
        }
        QWidget::show();
        subWindow_->show();
        subWindow_->raise();
        area->setActiveSubWindow(subWindow_);
        return;
    }
    centreIfUnplaced();
    QWidget::show();
    raise();
    activateWindow();
}

void Form::placeInItsArea(QMdiArea* area)
{
    // A form that asks for more than the free room opens at the room's size, never below its
    // smallest; one that fills the area's height takes all of it, or its own when that is more.
    const QSize view = area->viewport()->size();
    const QSize least = subWindow_->minimumSizeHint();
    QSize size = subWindow_->size().boundedTo(view).expandedTo(least);
    if (fillsAreaHeight_) {
        // A form wider than the view brings the horizontal scroll bar, which takes its height.
        const QScrollBar* across = area->horizontalScrollBar();
        const bool bringsScrollBar = size.width() > view.width() && !across->isVisible()
            && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        const int room = view.height() - (bringsScrollBar ? across->sizeHint().height() : 0);
        size.setHeight(qMax(room, least.height()));
    }
    subWindow_->resize(size);
    // Its top-left corner in view, where it covers the open forms least.
    QList<QRect> open;
    for (QMdiSubWindow* other : area->subWindowList()) {
        if (other != subWindow_ && other->isVisible() && !other->isMinimized() && !other->isMaximized())
            open << other->geometry();
    }
    subWindow_->move(placeInArea(view, size, open));
}

void Form::centreIfUnplaced()
{
    // A window of its own opens centred on the screen (over the main window), unless the
    // program has placed it already.
    if (isWindow() && !isVisible() && !testAttribute(Qt::WA_Moved))
        placeOnScreen(this, size().expandedTo(minimumSizeHint()));
}

void Form::detachFromMdi()
{
    QMdiSubWindow* window = subWindow_;
    if (!window)
        return;
    subWindow_ = nullptr;
    QMdiArea* area = window->mdiArea();
    window->setWidget(nullptr);
    setParent(owner_, windowFlags() | Qt::Window);
    if (area)
        area->removeSubWindow(window);
    window->deleteLater();
}

bool Form::Unload(int unloadMode)
{
    if (!loaded_) {
        detachFromMdi();
        QWidget::hide();
        return true;
    }
    if (unloading_)
        return false;
    HandlerScope scope;
    unloading_ = true;
    int cancel = 0;
    runHandler([&] { Form_QueryUnload(cancel, unloadMode); });
    if (cancel == 0)
        runHandler([&] { Form_Unload(cancel); });
    unloading_ = false;
    if (cancel != 0)
        return false;
    loaded_ = false;
    ActivationTracker& tracker = ActivationTracker::instance();
    tracker.forget(this);
    QPointer<QMdiArea> area = subWindow_ ? subWindow_->mdiArea() : nullptr;
    const bool wasSuspended = tracker.suspended;
    tracker.suspended = true;
    detachFromMdi();
    QWidget::hide();
    tracker.suspended = wasSuspended;
    emit unloaded();
    // The next child form becomes the active one, as when its own window is clicked.
    if (area)
        tracker.syncWithArea(area);
    return true;
}

void Form::showModal()
{
    FocusFrame frame;
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    {
        HandlerScope scope;
        modal_ = true;
        detachFromMdi();
        Load();
        if (!loaded_) {
            modal_ = false;
            return;
        }
        if (!modalRunner() && !offscreen)
            setWindowModality(Qt::ApplicationModal);
        centreIfUnplaced();
        QWidget::show();
        raise();
        activateWindow();
        ActivationTracker::instance().setActive(this);
    }
    QPointer<Form> self = this;
    if (modalRunner()) {
        const auto runner = modalRunner();
        runner(*this);
    } else if (offscreen) {
        qCritical("Modal form %s shown on the offscreen platform without a modal runner",
                  qPrintable(objectName()));
    } else if (loaded_) {
        QEventLoop loop;
        connect(this, &Form::unloaded, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
    }
    if (!self)
        return;
    modal_ = false;
    if (windowModality() != Qt::NonModal) {
        const bool visible = isVisible();
        QWidget::hide();
        setWindowModality(Qt::NonModal);
        if (visible)
            QWidget::show();
    }
}

void Form::setMdiArea(QMdiArea* area)
{
    area_ = area;
    ActivationTracker::instance().hook(area);
}

QMdiArea* Form::mdiArea() const
{
    return area_ ? area_.data() : mainArea().data();
}

void Form::SetFocus(QWidget* widget)
{
    ui::SetFocus(widget);
}

void Form::fieldEntered(QWidget* control)
{
    router_->fieldEntered(control);
}

QWidget* Form::focusedField() const
{
    return router_->field();
}

void Form::setMousePointer(int pointer)
{
    mousePointer_ = pointer;
    if (pointer == vbDefault)
        unsetCursor();
    else
        setCursor(cursorShapeOf(pointer));
}

bool Form::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && loaded_ && isVisible()) {
        if (subWindow_) {
            QMdiArea* area = subWindow_->mdiArea();
            if (area && area->activeSubWindow() == subWindow_)
                ActivationTracker::instance().setActive(this);
        } else if (isWindow()) {
            ActivationTracker::instance().setActive(this);
        }
    }
    return QWidget::event(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (!loaded_ || unloading_) {
        event->accept();
        return;
    }
    if (Unload(vbFormControlMenu))
        event->accept();
    else
        event->ignore();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter that no control took: a focused command button is clicked, nothing else happens.
        QWidget* focus = QApplication::focusWidget();
        if (focus && isAncestorOf(focus) && focus->isEnabled()
            && (qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus)))
            static_cast<QAbstractButton*>(focus)->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form::onKeyPress(QWidget* widget, std::function<void(int&)> handler)
{
    router_->routesOf(widget).keyPress = std::move(handler);
}

void Form::onGotFocus(QWidget* widget, std::function<void()> handler)
{
    router_->routesOf(widget).gotFocus = std::move(handler);
}

void Form::onLostFocus(QWidget* widget, std::function<void()> handler)
{
    router_->routesOf(widget).lostFocus = std::move(handler);
}

void Form::onChange(QWidget* widget, std::function<void()> handler)
{
    auto& routes = router_->routesOf(widget);
    QObject::disconnect(routes.change);
    auto run = [router = router_, handler] { router->call(handler); };
    if (auto* box = qobject_cast<MaskedBox*>(widget))
        routes.change = connect(box, &MaskedBox::changed, router_, run);
    else if (auto* combo = qobject_cast<DBCombo*>(widget))
        routes.change = connect(combo, &DBCombo::changed, router_, run);
    else if (auto* plainCombo = qobject_cast<QComboBox*>(widget))
        routes.change = plainCombo->isEditable()
            ? connect(plainCombo, &QComboBox::editTextChanged, router_, run)
            : connect(plainCombo, &QComboBox::currentTextChanged, router_, run);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        routes.change = connect(edit, &QLineEdit::textChanged, router_, run);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        routes.change = connect(plain, &QPlainTextEdit::textChanged, router_, run);
    else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        routes.change = connect(rich, &QTextEdit::textChanged, router_, run);
    else
        qWarning("onChange: %s has no text to watch", qPrintable(widget->objectName()));
}

void Form::onClick(QWidget* widget, std::function<void()> handler)
{
    auto& routes = router_->routesOf(widget);
    QObject::disconnect(routes.click);
    routes.mouseClick = nullptr;
    auto run = [router = router_, handler] { router->call(handler); };
    if (auto* combo = qobject_cast<DBCombo*>(widget))
        routes.click = connect(combo, &DBCombo::listPicked, router_, run);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        routes.click = connect(button, &QAbstractButton::clicked, router_, run);
    else if (auto* plainCombo = qobject_cast<QComboBox*>(widget))
        routes.click = connect(plainCombo, &QComboBox::activated, router_, run);
    else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        routes.click = connect(view, &QAbstractItemView::clicked, router_, run);
    else if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        routes.click = connect(tabs, &QTabWidget::currentChanged, router_, run);
    else
        routes.mouseClick = std::move(handler);
}

void Form::onDblClick(QWidget* widget, std::function<void()> handler)
{
    auto& routes = router_->routesOf(widget);
    QObject::disconnect(routes.dblClick);
    routes.mouseDblClick = nullptr;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        routes.dblClick = connect(view, &QAbstractItemView::doubleClicked, router_, [router = router_, handler] { router->call(handler); });
    else
        routes.mouseDblClick = std::move(handler);
}

} // namespace ui
