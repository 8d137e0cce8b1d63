// The forms fit their contents: every box shows its longest value whole, the forms fit in the
// main window of a 1280×800 screen, the catalogues share one button style and the licence viewer
// shows its longest line whole. (How the main window is sized: test_screen_fit.)
#include "catalogs/frm_contribuyente.h"
#include "catalogs/frm_gastos.h"
#include "catalogs/frm_proveedor.h"
#include "core/biblio.h"
#include "core/frm_config_base.h"
#include "core/frm_reporte.h"
#include "core/mdi_menu.h"
#include "income_tax/frm_isr.h"
#include "platform/system/app_info.h"
#include "platform/ui/sizing.h"
#include "platform/ui/status_bar.h"
#include "printing/frm_report01.h"
#include "worksheet/frm_planillas.h"
#include "support/fit_check.h"
#include "support/scripted_dialogs.h"
#include "support/support.h"

#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

namespace {

// The main window's share of a 1280×800 screen, less its menu and frames and a child's frame.
constexpr int kRoomWidth = int(1280 * MDIMenu::kScreenShare) - 40;
// Both limits are fixed at compile time from MDIMenu::kScreenShare, so changing that share moves
// the bound checked in formsFitTheirContents.
constexpr int kRoomHeight = int(800 * MDIMenu::kScreenShare) - 90;

// Each form type gets a factory with one signature, so kForms can hold plain function pointers to
// different form classes.
template <class F>
std::unique_ptr<ui::Form> make()
{
    return std::make_unique<F>();
}

// The forms checked, by name.
const std::map<QString, std::unique_ptr<ui::Form> (*)()> kForms = {
    {QStringLiteral("frmContribuyente"), make<frmContribuyente>},
    {QStringLiteral("frmProveedor"), make<frmProveedor>},
    {QStringLiteral("frmGastos"), make<frmGastos>},
    {QStringLiteral("frmConfigBase"), make<frmConfigBase>},
    {QStringLiteral("frmISR"), make<frmISR>},
    {QStringLiteral("frmReport01"), make<frmReport01>},
    {QStringLiteral("frmPlanillas"), make<frmPlanillas>},
};

std::unique_ptr<ui::Form> makeForm(const QString& name)
{
    // at() throws std::out_of_range for a name not in kForms, so every data row must use one of
    // its keys.
    return kForms.at(name)();
}

} // namespace

// Qt Test runs each private slot, once per row added by its matching _data slot.
class TestFormFit : public QObject {
    Q_OBJECT
private slots:
    void formsFitTheirContents_data();
    void formsFitTheirContents();
    void cataloguesShareOneButtonStyle_data();
    void cataloguesShareOneButtonStyle();
    void licenceViewerShowsItsLongestLine_data();
    void licenceViewerShowsItsLongestLine();
};

void TestFormFit::formsFitTheirContents_data()
{
    QTest::addColumn<QString>("form");
    // One row per form, in the map's key order, named after the form.
    for (const auto& [name, maker] : kForms)
        QTest::newRow(qPrintable(name)) << name;
}

void TestFormFit::formsFitTheirContents()
{
    QFETCH(QString, form);
    // The database and settings objects are declared before the form, so the form is destroyed
    // first and they outlive it.
    support::TestDatabase db;
    support::TempSettings settings;
    // Set before makeForm so the form being built already sees the test database.
    Biblio::gBaseDatos = db.path();
    const std::unique_ptr<ui::Form> f = makeForm(form);
    // Laid out at its smallest size before showing, so the box widths are measured at their least
    // generous.
    f->resize(f->minimumSizeHint());
    f->show();
    // Widths are read only once the window is exposed and its layouts have been applied.
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));

    // At its smallest, every box still shows its longest value.
    const QStringList narrow = support::boxesTooNarrow(f.get());
    QVERIFY2(narrow.isEmpty(), qPrintable(narrow.join(QLatin1Char('\n'))));
    // And that smallest size fits in the main window of a 1280×800 screen.
    const QSize least = f->minimumSizeHint();
    // Both dimensions must fit; on failure the message shows the size, such as "1250×700".
    QVERIFY2(least.width() <= kRoomWidth && least.height() <= kRoomHeight,
             qPrintable(QStringLiteral("%1×%2").arg(least.width()).arg(least.height())));
}

void TestFormFit::cataloguesShareOneButtonStyle_data()
{
    QTest::addColumn<QString>("form");
    for (const char* name : {"frmContribuyente", "frmProveedor", "frmGastos"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestFormFit::cataloguesShareOneButtonStyle()
{
    QFETCH(QString, form);
    // No database or settings here: only the widgets' properties of a freshly built form are read.
    const std::unique_ptr<ui::Form> f = makeForm(form);
    // Only tool buttons whose object names start with "cmd" are counted, and each catalogue must
    // have exactly four.
    const QList<QToolButton*> buttons = f->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^cmd")));
    QCOMPARE(buttons.size(), 4);
    for (QToolButton* b : buttons) {
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(b->iconSize(), QSize(32, 32));
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
        QVERIFY(!b->autoRaise());
    }
    // The status bar: date, time and the prompt.
    auto* stat = f->findChild<ui::StatusBar*>(QStringLiteral("Stat"));
    QVERIFY(stat);
    QCOMPARE(stat->panel(1).style(), ui::StatusPanel::Style::Date);
    QCOMPARE(stat->panel(2).style(), ui::StatusPanel::Style::Time);
    QCOMPARE(stat->panel(3).style(), ui::StatusPanel::Style::Text);
}

void TestFormFit::licenceViewerShowsItsLongestLine_data()
{
    QTest::addColumn<int>("longest");
    // Lengths are in characters of the generated capitals text.
    QTest::newRow("short") << 20;
    QTest::newRow("the licence's own") << 93;
    QTest::newRow("wider than the screen") << 1000;
}

void TestFormFit::licenceViewerShowsItsLongestLine()
{
    QFETCH(int, longest);
    QTemporaryDir dir;
    // The licence file is written into the directory set as the application path, before the
    // viewer is asked to show it.
    sys::setAppPath(dir.path());
    const QString line = support::capitalsText(longest);
    QFile file(dir.filePath(QStringLiteral("licencia.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The lines are "CONTRATO", an empty line, the long line and "Fin.", so the long line is list
    // item 2, the one measured below.
    file.write("CONTRATO\r\n\r\n" + line.toUtf8() + "\r\nFin.\r\n");
    file.close();

    support::ScriptedDialogs dialogs;
    bool seen = false;
    // The runner must exist before MuestraLicencia is called, because its callback is what
    // inspects the viewer and closes it with cmdOk.
    support::ScopedModalRunner runner([&](ui::Form& form) {
        auto* viewer = qobject_cast<frmReporte*>(&form);
        QVERIFY(viewer);
        // A failing QVERIFY inside the lambda returns only from the lambda, so this flag is
        // checked after the call to prove the viewer was seen.
        seen = true;
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        const QRect free = viewer->screen()->availableGeometry();
        QVERIFY(viewer->width() <= free.width() && viewer->height() <= free.height());
        // A viewer narrower than the screen must show the line whole; at full width it may be
        // clipped, which only the 1000-character row allows.
        if (viewer->width() < free.width()) {
            QVERIFY2(viewer->Lista->visualItemRect(viewer->Lista->item(2)).width() <= viewer->Lista->viewport()->width(),
                     qPrintable(QString::number(viewer->Lista->viewport()->width())));
            QVERIFY(!viewer->Lista->horizontalScrollBar()->isVisible());
        } else {
            QVERIFY(longest > 93);   // only a line longer than the licence's own may not fit
        }
        viewer->cmdOk->click();
    });
    QVERIFY(MuestraLicencia());
    QVERIFY(seen);
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestFormFit)
#include "test_form_fit.moc"
