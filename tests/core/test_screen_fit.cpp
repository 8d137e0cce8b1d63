// Every form opens in view on the screen it is given: the main window sized and placed by the
// program, each menu form's top-left corner in the area (and the whole form there when the screen
// has the room), the entry form's grid using the height, the preview's toolbar keeping its main
// buttons in view. CTest runs this on several offscreen screens (tests/CMakeLists.txt); what is
// asked depends on the screen the test finds.
#include "core/mdi_menu.h"
#include "platform/report/report_preview.h"
#include "platform/ui/db_grid.h"
#include "support/scripted_dialogs.h"
#include "worksheet/planillas_fixture.h"

#include <QAction>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QtTest>

using namespace fixture;

namespace {

using Entry = QAction* MDIMenu::*;

// The screen's free area in the pixels the forms are laid out in, scaled back to ordinary text:
// a 1280×800 screen with 150% text has the room of an 853×533 one.
QSize roomOfScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize free = screen->availableGeometry().size();
    const qreal text = screen->logicalDotsPerInch() / 96.0;
    return QSize(qRound(free.width() / text), qRound(free.height() / text));
}

// The screens on which every form must fit whole.
bool roomForEveryForm()
{
    const QSize room = roomOfScreen();
    return room.width() >= 1024 && room.height() >= 600;
}

// The rows the entry grid must show whole: eight from 1280×720 on, four on 1024×600 and in the
// 1024×548 that a window manager leaves the main window of such a screen under a desktop panel
// (600 less a panel of 33 pixels and a title bar of 19; the offscreen screen has neither, so a
// screen of 1024×548 stands for it).
int leastGridRows()
{
    const QSize room = roomOfScreen();
    if (room.width() >= 1280 && room.height() >= 720)
        return 8;
    return room.width() >= 1024 && room.height() >= 548 ? 4 : 0;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The rows of a grid that show whole in it and, when sight is given (a viewport that holds the
// grid's window), in sight there too.
int wholeRows(const QTableView* grid, const QWidget* sight = nullptr)
{
    const QRect view = grid->viewport()->rect();
    int n = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        if (!cell.isValid() || !view.contains(cell))
            continue;
        if (sight && !sight->rect().contains(QRect(grid->viewport()->mapTo(sight, cell.topLeft()), cell.size())))
            continue;
        ++n;
    }
    return n;
}

// Empty when the scroll bar shows the view as it is: at its start when nothing lies hidden
// before the view, and with room to go on when something lies hidden after it.
QString scrollBarOffView(const QScrollBar* bar, int hiddenBefore, int hiddenAfter)
{
    const bool atStart = bar->value() == bar->minimum();
    const bool atEnd = bar->value() == bar->maximum();
    if (atStart != (hiddenBefore <= 0) || atEnd != (hiddenAfter <= 0))
        return QStringLiteral("scroll bar %1 in %2..%3 with %4 px hidden before and %5 after")
            .arg(bar->value()).arg(bar->minimum()).arg(bar->maximum()).arg(hiddenBefore).arg(hiddenAfter);
    return QString();
}

// Empty when the child window's top-left corner is in the area's view (and, when whole is true,
// all of it), and the scroll bars show where the view is; otherwise what is wrong.
QString offView(QMdiArea* area, const QMdiSubWindow* window, bool whole)
{
    const QRect view = area->viewport()->rect();
    const QRect frame = window->geometry();
    const QString at = rectText(frame) + QStringLiteral(" in ") + rectText(view);
    if (!view.contains(frame.topLeft()))
        return QStringLiteral("top-left out of view: ") + at;
    if (whole && !view.contains(frame))
        return QStringLiteral("not whole in view: ") + at;
    const QRect all = area->viewport()->childrenRect();
    const QString across = scrollBarOffView(area->horizontalScrollBar(), view.left() - all.left(), all.right() - view.right());
    if (!across.isEmpty())
        return QStringLiteral("horizontal ") + across;
    const QString down = scrollBarOffView(area->verticalScrollBar(), view.top() - all.top(), all.bottom() - view.bottom());
    if (!down.isEmpty())
        return QStringLiteral("vertical ") + down;
    return QString();
}

// The program's main window on a worksheet database, shown as the program shows it.
struct Program {
    Worksheet ws;
    support::ScriptedDialogs dialogs;
    MDIMenu* menu = new MDIMenu;

    Program()
    {
        // Taxpayer A has a worksheet of many documents in the period.
        ws.db.exec(QStringLiteral("INSERT INTO Planilla_Enc (\"No\", Contribuyente, Periodo) VALUES (1, 1, 4);"));
        QString rows;
        for (int i = 1; i <= 40; ++i)
            rows += QStringLiteral("%1(1, '%2', '0', 'A', '%3', 37483, 1, %4)")
                        .arg(i == 1 ? QString() : QStringLiteral(","), ws.prov1).arg(100 + i).arg(i * 10);
        ws.db.exec(QStringLiteral("INSERT INTO Planilla_Det (Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto) VALUES ")
                   + rows + QLatin1Char(';'));
        menu->show();
        menu->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(menu)); }();
    }
    ~Program()
    {
        menu->Unload();
        delete menu;
    }

    QMdiSubWindow* open(Entry entry)
    {
        (menu->*entry)->trigger();
        QMdiSubWindow* window = menu->mdiArea->activeSubWindow();
        QCoreApplication::processEvents();
        return window;
    }
};

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuFormsOpenInView_data();
    void menuFormsOpenInView();
    void formsOpenedTogetherStartInView();
    void mainWindowTakesTheRoomTheFormsNeed();
    void entryGridUsesTheHeight();
    void previewKeepsItsMainButtonsInView();
};

void TestScreenFit::initTestCase()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    qInfo("screen %s, %g dpi, room %d×%d", qPrintable(rectText(screen->availableGeometry())),
          screen->logicalDotsPerInch(), roomOfScreen().width(), roomOfScreen().height());
}

void TestScreenFit::menuFormsOpenInView_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::newRow("Periodo") << &MDIMenu::mn00301;
    QTest::newRow("Contribuyentes") << &MDIMenu::mn00101;
    QTest::newRow("Gastos") << &MDIMenu::mn00102;
    QTest::newRow("Proveedores") << &MDIMenu::mn00103;
    QTest::newRow("Ingreso de Facturas") << &MDIMenu::mn00201;
    QTest::newRow("ISR") << &MDIMenu::ISR;
    QTest::newRow("Impresion de Planilla") << &MDIMenu::mn00202;
    QTest::newRow("Generar Archivo") << &MDIMenu::mn00203;
    QTest::newRow("Estadisticas") << &MDIMenu::mn00501;
}

void TestScreenFit::menuFormsOpenInView()
{
    QFETCH(Entry, entry);
    Program p;
    QMdiSubWindow* window = p.open(entry);
    QVERIFY(window);
    const QString off = offView(p.menu->mdiArea, window, roomForEveryForm());
    QVERIFY2(off.isEmpty(), qPrintable(off));
}

void TestScreenFit::formsOpenedTogetherStartInView()
{
    Program p;
    // In an order that no form's menu locking stops.
    const Entry entries[] = {&MDIMenu::mn00101, &MDIMenu::mn00102, &MDIMenu::mn00103, &MDIMenu::ISR,
                             &MDIMenu::mn00202, &MDIMenu::mn00501, &MDIMenu::mn00201};
    int opened = 0;
    for (Entry entry : entries) {
        QMdiSubWindow* window = p.open(entry);
        QVERIFY2(window && p.menu->mdiArea->subWindowList().size() == ++opened, qPrintable((p.menu->*entry)->text()));
        const QString off = offView(p.menu->mdiArea, window, roomForEveryForm());
        QVERIFY2(off.isEmpty(), qPrintable((p.menu->*entry)->text() + QStringLiteral(": ") + off));
    }
}

void TestScreenFit::mainWindowTakesTheRoomTheFormsNeed()
{
    Program p;
    const QRect free = p.menu->screen()->availableGeometry();
    QVERIFY2(free.contains(p.menu->frameGeometry()), qPrintable(rectText(p.menu->frameGeometry())));
    const QSize view = p.menu->mdiArea->viewport()->size();
    const QSize room = MDIMenu::roomForForms();
    const QSize share(int(free.width() * MDIMenu::kScreenShare), int(free.height() * MDIMenu::kScreenShare));
    const QString seen = QStringLiteral("window %1, view %2×%3, room %4×%5")
                             .arg(rectText(p.menu->geometry())).arg(view.width()).arg(view.height())
                             .arg(room.width()).arg(room.height());
    if (p.menu->isMaximized()) {
        // Only when its share of the screen is less than the forms need.
        const QSize chrome = p.menu->size() - view;
        QVERIFY2(share.width() < room.width() + chrome.width() || share.height() < room.height() + chrome.height(),
                 qPrintable(seen));
        return;
    }
    // Centred, at least its share, and where it is larger, no larger than the forms need.
    // (The window system's frame, known only once shown, may put it off by the frame's width.)
    const QRect at = p.menu->frameGeometry();
    const int frame = at.width() - p.menu->width() + 1;
    QVERIFY2(qAbs(at.left() - free.left() - (free.right() - at.right())) <= frame
                 && qAbs(at.top() - free.top() - (free.bottom() - at.bottom())) <= at.height() - p.menu->height() + 1,
             qPrintable(seen));
    QVERIFY2(view.width() >= room.width() && view.height() >= room.height(), qPrintable(seen));
    QVERIFY2(p.menu->width() >= share.width() && p.menu->height() >= share.height(), qPrintable(seen));
    QVERIFY2(p.menu->width() == share.width() || view.width() == room.width(), qPrintable(seen));
    QVERIFY2(p.menu->height() == share.height() || view.height() == room.height(), qPrintable(seen));
}

void TestScreenFit::entryGridUsesTheHeight()
{
    Program p;
    QMdiSubWindow* window = p.open(&MDIMenu::mn00201);
    auto* f = MDIMenu::findForm<frmPlanillas>();
    QVERIFY(f && window == f->subWindow());
    pickTaxpayer(*f, p.ws.nitA);
    QCoreApplication::processEvents();
    QCOMPARE(f->grdDetalle->model()->rowCount(), 40);
    // The form opens as tall as the area's view, or as its own smallest height where that is more.
    const QSize view = p.menu->mdiArea->viewport()->size();
    const QRect frame = window->geometry();
    QCOMPARE(frame.top(), 0);
    QCOMPARE(frame.height(), qMax(view.height(), window->minimumSizeHint().height()));
    const int rows = wholeRows(f->grdDetalle);
    const int inSight = wholeRows(f->grdDetalle, p.menu->mdiArea->viewport());
    qInfo("%d whole rows, %d of them in the area's view", rows, inSight);
    QVERIFY2(inSight >= leastGridRows(), qPrintable(QStringLiteral("%1 rows in view, the form %2 in a view of %3×%4")
                                                        .arg(inSight).arg(rectText(frame)).arg(view.width()).arg(view.height())));
    // The fuel fields take no row from the grid.
    f->showFuel(true);
    QCoreApplication::processEvents();
    QCOMPARE(window->geometry(), frame);
    QCOMPARE(wholeRows(f->grdDetalle), rows);
    // The grid grows and shrinks with the form.
    const int row = f->grdDetalle->verticalHeader()->defaultSectionSize();
    window->resize(window->width(), frame.height() + 3 * row);
    QCoreApplication::processEvents();
    QCOMPARE(wholeRows(f->grdDetalle), rows + 3);
    window->resize(window->width(), frame.height() + row);
    QCoreApplication::processEvents();
    QCOMPARE(wholeRows(f->grdDetalle), rows + 1);
}

void TestScreenFit::previewKeepsItsMainButtonsInView()
{
    report::RenderedReport r;
    r.title = QStringLiteral(" Planilla");
    r.html = QStringLiteral("<p>JUAN PEREZ</p>");
    report::ReportPreview preview(r);
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY(preview.screen()->availableGeometry().contains(preview.geometry()));
    // Each button shows whole inside the window, not behind the toolbar's overflow button.
    for (const char* name : {"actImprimir", "actExportar", "actCerrar", "actPrimera", "actUltima"}) {
        auto* action = preview.findChild<QAction*>(QLatin1String(name));
        QVERIFY(action);
        QWidget* button = nullptr;
        for (QToolBar* bar : preview.findChildren<QToolBar*>()) {
            if (bar->actions().contains(action))
                button = bar->widgetForAction(action);
        }
        QVERIFY2(button && button->isVisible(), name);
        const QRect at(button->mapTo(&preview, QPoint()), button->size());
        QVERIFY2(preview.rect().contains(at), qPrintable(QStringLiteral("%1 at %2 in %3").arg(QLatin1String(name),
                                                          rectText(at), rectText(preview.rect()))));
    }
}

QTEST_MAIN(TestScreenFit)
#include "test_screen_fit.moc"
