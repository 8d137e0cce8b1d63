// The program's forms under the real window system: opened from the main window's menus, driven
// with real mouse clicks on combo arrows, list rows and grid rows, with real message boxes
// answered from a timer. What the handler tests cannot see: the focus events Qt sends around a
// combo's list and a modal box, the grid's highlight, and a form closed and opened again.
#include "alternate_forms/frm_imp_rep.h"
#include "alternate_forms/frm_imprime.h"
#include "alternate_forms/frm_ingresos.h"
#include "catalogs/frm_contribuyente.h"
#include "catalogs/frm_gastos.h"
#include "catalogs/frm_proveedor.h"
#include "core/mdi_menu.h"
#include "export/frm_envios.h"
#include "income_tax/frm_isr.h"
#include "platform/db/db_error.h"
#include "platform/ui/data_control.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/status_bar.h"
#include "printing/frm_report01.h"
#include "printing/frm_reportes.h"
#include "support/clicks.h"
#include "support/real_dialogs.h"
#include "support/support.h"
#include "worksheet/planillas_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

using namespace fixture;

namespace {

const QString kNoFolder = QStringLiteral(
    "No ha especificado el directorio de exportación válido. Imposible iniciar el proceso de exportacion..");
const QString kNoUser = QStringLiteral(" Debe seleccionar al menos un usuario...");
const QString kAmount = QStringLiteral("Debe ingresar una cantidad válida...");

// Opens a combo's list with a click on its arrow and closes it again with Esc.
void openAndCloseList(QComboBox* combo)
{
    QTest::mouseClick(combo, Qt::LeftButton, {}, support::comboArrow(combo));
    QTRY_VERIFY2(combo->view()->isVisible(), qPrintable(combo->objectName() + QStringLiteral(": the list opens on the first click")));
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(!combo->view()->isVisible());
}

// Chooses a row of a combo's open list with the mouse.
void pickInList(QComboBox* combo, const QString& text)
{
    QTest::mouseClick(combo, Qt::LeftButton, {}, support::comboArrow(combo));
    QTRY_VERIFY(combo->view()->isVisible());
    QTest::qWait(QApplication::doubleClickInterval() + 50);   // a list takes no click at once
    const int row = combo->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    combo->view()->scrollTo(combo->view()->model()->index(row, 0));
    const QRect cell = combo->view()->visualRect(combo->view()->model()->index(row, 0));
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(!combo->view()->isVisible());
}

QString prompt(ui::Form* form)
{
    auto* stat = form->findChild<ui::StatusBar*>(QStringLiteral("Stat"));
    return stat ? stat->panel(3).text() : QString();
}

// Double-clicks a grid row as a user does: a press and release, then the double click.
void doubleClickRow(ui::DBGrid* grid, int row)
{
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint at = grid->cellRect(row, 1).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The program's main window on the worksheet database: taxpayers A and B (and C, who has B's
// name), period 4, A's worksheet of three documents, B's and C's of one each.
struct Program {
    Worksheet ws;
    const QString nitC = nit(1000003);
    support::RealDialogs real;
    QStringList trace;
    MDIMenu menu;

    Program()
    {
        ws.db.exec(QStringLiteral(
            "INSERT INTO Contribuyentes (\"No\", Nit, Nombre) VALUES (3, '%1', 'Bruno Díaz');"
            "INSERT INTO Planilla_Enc (\"No\", Contribuyente, Periodo) VALUES (1, 1, 4), (2, 2, 4), (3, 3, 4);"
            "INSERT INTO Planilla_Det (Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto) VALUES "
            "(1, '%2', '0', 'A', '101', 37483, 1, 100), (1, '%2', '0', 'A', '102', 37484, 2, 200),"
            "(1, '%3', '7', NULL, '103', 37485, 3, 300), (2, '%2', '0', 'B', '201', 37483, 1, 50),"
            "(3, '%3', '7', NULL, '301', 37483, 1, 75);")
                       .arg(nitC, ws.prov1, ws.prov2));
        ui::setFocusTrace([this](QWidget* control, bool entered) {
            trace << control->objectName() + (entered ? QLatin1Char('+') : QLatin1Char('-'));
        });
        menu.resize(1280, 800);
        menu.show();
        menu.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&menu));
    }
    ~Program()
    {
        ui::setFocusTrace({});
        menu.Unload();
    }

    template <class F> F* open(QAction* entry)
    {
        entry->trigger();
        F* f = MDIMenu::findForm<F>();
        [&] { QVERIFY(f && f->isLoaded() && f->isVisible()); }();
        settle();
        return f;
    }

    // An older form (no menu opens it), as an MDI child of the main window.
    template <class F> F* show()
    {
        auto* f = MDIMenu::form<F>();
        f->setMdiChild(true);
        f->Show();
        settle();
        return f;
    }

    // The entry form from its menu, or one of the older forms by its name.
    frmPlanillas* entryForm(const QString& name)
    {
        if (name == QLatin1String("frmIngresos"))
            return show<frmIngresos>();
        if (name == QLatin1String("frmImpRep"))
            return show<frmImpRep>();
        return open<frmPlanillas>(menu.mn00201);
    }

    // Lets the focus and the activation settle, then forgets what happened so far.
    void settle()
    {
        QTest::qWait(30);
        trace.clear();
        real.clear();
    }
};

// Puts the focus in a field of the form as a handler would, and waits until the form has heard it.
void standIn(ui::Form* f, QWidget* w)
{
    ui::SetFocus(w);
    QTRY_COMPARE(f->focusedField(), w);
}

// Taxpayer A, supplier 1, "Factura" A and the number, confirmed with Enter: a stored document
// of that key is loaded, and the focus goes to the date.
void typeTheKey(Program& p, frmPlanillas* f, const QString& noDoc)
{
    pickTaxpayer(*f, p.ws.nitA);
    ui::runHandler([&] { f->cmbProvee->setText(p.ws.prov1); });
    enter([&](int& k) { f->cmbProvee_KeyPress(k); });
    pickType(*f, 0);
    ui::runHandler([&] {
        f->txtSerie->setText(QStringLiteral("A"));
        f->txtDoc->setText(noDoc);
    });
    enter([&](int& k) { f->txtDoc_KeyPress(k); });
}

// The entry form (or an older one) with taxpayer A, supplier 1, "Factura" A 104 and a date: every
// guard up to the expense type passes.
void typeUpToTheDate(Program& p, frmPlanillas* f)
{
    typeTheKey(p, f, QStringLiteral("104"));
    ui::runHandler([&] { f->txtFecha->setText(QStringLiteral("20/08/2002")); });
    p.settle();
}

// A's worksheet gets a fuel document too, "Factura" A 105: 470.00 paid at 47.00 a gallon, 423.00
// stored.
void addStoredFuel(Program& p)
{
    p.ws.db.exec(QStringLiteral("INSERT INTO Planilla_Det (Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto, Galon) "
                                "VALUES (1, '%1', '0', 'A', '105', 37486, 24, 423, 47)").arg(p.ws.prov1));
}

// Opens a form as its menu does (the older forms as MDI children), with what its lists need to
// be open: on the worksheet forms, a document typed up to its date.
ui::Form* openWithItsLists(Program& p, const QString& form)
{
    if (form == QLatin1String("frmPlanillas") || form == QLatin1String("frmIngresos") || form == QLatin1String("frmImpRep")) {
        frmPlanillas* f = p.entryForm(form);
        typeUpToTheDate(p, f);
        return f;
    }
    if (form == QLatin1String("frmReportes"))
        return p.open<frmReportes>(p.menu.mn00202);
    if (form == QLatin1String("frmISR"))
        return p.open<frmISR>(p.menu.ISR);
    if (form == QLatin1String("frmReport01"))
        return p.open<frmReport01>(p.menu.mn00501);
    if (form == QLatin1String("frmContribuyente"))
        return p.open<frmContribuyente>(p.menu.mn00101);
    if (form == QLatin1String("frmProveedor"))
        return p.open<frmProveedor>(p.menu.mn00103);
    if (form == QLatin1String("frmGastos"))
        return p.open<frmGastos>(p.menu.mn00102);
    return p.show<frmImprime>();
}

} // namespace

class TestFormsRealWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::setActiveWindow(nullptr); }
    void everyComboOpensWithNoHandler_data();
    void everyComboOpensWithNoHandler();
    void expenseListOpensOnTheFirstClick();
    void supplierHandOffEndsInTheTypeList();
    void failedSaveSendsTheFocusWithItsPrompt();
    void exportStartWithNothingChosen();
    void returnEntryChecksCascade();
    void returnSaveButtonIsDrawnUp();
    void returnPromptAfterAMousePick();
    void gridDoubleClickLoadsTheRowClicked_data();
    void gridDoubleClickLoadsTheRowClicked();
    void printFormGridFollowsItsSort();
    void formsOpenedAgainStartAsDesigned();
    void entryGridKeepsItsToolTip();
    void entryGridByKeyboard();
    void refusedDoubleClickKeepsTheRowShown();
    void entryGridColumnsShowTheirContents();
    void leavingHandlersPassOverTheFieldClicked_data();
    void leavingHandlersPassOverTheFieldClicked();
    void leavingHandlersEndWhereTheyLead_data();
    void leavingHandlersEndWhereTheyLead();
    void guardOfTheListClickedWinsOverTheClick_data();
    void guardOfTheListClickedWinsOverTheClick();
    void wheelOverAControlTheFocusIsNotIn_data();
    void wheelOverAControlTheFocusIsNotIn();
    void wheelOverTheListsThenSave_data();
    void wheelOverTheListsThenSave();
    void wheelScrollsTheReturnsLines();
    void catalogueGridsShowTheirKeysWhole_data();
    void catalogueGridsShowTheirKeysWhole();
};

void TestFormsRealWindow::everyComboOpensWithNoHandler_data()
{
    QTest::addColumn<QString>("form");
    for (const char* name : {"frmPlanillas", "frmReportes", "frmISR", "frmReport01", "frmContribuyente",
                             "frmProveedor", "frmGastos", "frmIngresos", "frmImpRep", "frmImprime"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestFormsRealWindow::everyComboOpensWithNoHandler()
{
    QFETCH(QString, form);
    Program p;
    ui::Form* f = openWithItsLists(p, form);
    QVERIFY(f);

    // Leaving the expense box sends the focus to the amount box: it is visited last.
    QList<QComboBox*> all = f->findChildren<QComboBox*>();
    std::stable_partition(all.begin(), all.end(), [](QComboBox* c) { return c->objectName() != QLatin1String("cmbGasto"); });
    int combos = 0;
    for (QComboBox* c : all) {
        if (!c->isVisible() || !c->isEnabled())
            continue;
        ++combos;
        // The combo has the focus (entering it may say something: that is not the point here).
        ui::SetFocus(c);
        QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(c));
        p.settle();
        const QString before = prompt(f);
        openAndCloseList(c);
        openAndCloseList(c);
        QVERIFY2(p.trace.isEmpty(), qPrintable(c->objectName() + QStringLiteral(": ") + p.trace.join(QLatin1Char(' '))));
        QVERIFY2(p.real.shown().isEmpty(), qPrintable(c->objectName() + QStringLiteral(": ") + p.real.shown().join(QLatin1Char('|'))));
        QCOMPARE(f->focusedField(), static_cast<QWidget*>(c));
        QCOMPARE(prompt(f), before);
    }
    QVERIFY(combos > 0);
}

void TestFormsRealWindow::expenseListOpensOnTheFirstClick()
{
    Program p;
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    typeUpToTheDate(p, f);

    // Nothing chosen yet: a click on the arrow enters the box (its prompt) and opens its list.
    QTest::mouseClick(f->cmbGasto, Qt::LeftButton, {}, support::comboArrow(f->cmbGasto));
    QTRY_VERIFY(f->cmbGasto->view()->isVisible());
    QCOMPARE(p.real.shown(), QStringList());
    QVERIFY(prompt(f).startsWith(QStringLiteral("Seleccione el tipo de gasto")));
    QCOMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbGasto));
    QTest::keyClick(f->cmbGasto->view(), Qt::Key_Escape);
    QTRY_VERIFY(!f->cmbGasto->view()->isVisible());

    // A choice in the list is Enter: the amount box is next.
    pickInList(f->cmbGasto, QStringLiteral("Vestuario"));
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->txtCantidad));
    QCOMPARE(prompt(f), QStringLiteral("Ingrese el valor del docto. que ingresará(valido si es mayor de 0.00 )"));
    QCOMPARE(f->cmbGasto->BoundText(), QStringLiteral("2"));
    QCOMPARE(p.real.shown(), QStringList());

    // With an expense chosen, opening the list again from the box moves nothing.
    ui::SetFocus(f->cmbGasto);
    p.settle();
    QCOMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbGasto));
    openAndCloseList(f->cmbGasto);
    QCOMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbGasto));
    QCOMPARE(p.real.shown(), QStringList());
}

void TestFormsRealWindow::supplierHandOffEndsInTheTypeList()
{
    Program p;
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    pickTaxpayer(*f, p.ws.nitA);
    p.settle();
    const QString newcomer = nit(5000009);

    // An unknown supplier: Yes opens the catalogue, which saves it and closes; back in the entry
    // form the supplier is taken and the focus is in the type list, with its prompt.
    p.real.answerMsgBox(ui::vbYes);
    ui::SetFocus(f->cmbProvee);
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbProvee));
    QTest::keyClicks(f->cmbProvee, newcomer);
    QTest::keyClick(f->cmbProvee, Qt::Key_Return);
    QCOMPARE(p.real.shown(), QStringList{QStringLiteral(" Este proveedor no existe desea crearlo??")});
    auto* catalogue = MDIMenu::findForm<frmProveedor>();
    QVERIFY(catalogue && catalogue->isLoaded());
    QCOMPARE(catalogue->cmbNit->Text(), newcomer);
    catalogue->txtNombre->setText(QStringLiteral("Ferretería Nueva"));
    QTest::mouseClick(catalogue->cmdGrabar, Qt::LeftButton);
    QTRY_VERIFY(!catalogue->isLoaded());
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbTipo));
    QCOMPARE(f->cmbProvee->Text(), newcomer);
    QCOMPARE(f->cmbNProvee->Text(), QStringLiteral("Ferretería Nueva"));
    QCOMPARE(prompt(f), QStringLiteral("Seleccione el tipo de doc. que ingresara..."));
}

void TestFormsRealWindow::failedSaveSendsTheFocusWithItsPrompt()
{
    Program p;
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    typeUpToTheDate(p, f);
    ui::runHandler([&] { f->cmbGasto->setBoundText(QStringLiteral("1")); });
    p.settle();

    // Grabar without an amount: the message, then the amount box entered with its own prompt.
    QTest::mouseClick(f->cmdGrabar, Qt::LeftButton);
    QCOMPARE(p.real.shown(), QStringList{kAmount});
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->txtCantidad));
    QCOMPARE(prompt(f), QStringLiteral("Ingrese el valor del docto. que ingresará(valido si es mayor de 0.00 )"));
    QVERIFY(!f->cmdGrabar->isDown());
}

void TestFormsRealWindow::exportStartWithNothingChosen()
{
    Program p;
    auto* f = p.open<frmEnvios>(p.menu.mn00203);
    QCOMPARE(f->List1->count(), 3);

    // No folder: the folder message and the browse button, whose entry check finds nothing
    // selected and sends the user back to the list.
    QTest::mouseClick(f->cmdIniciar, Qt::LeftButton);
    QCOMPARE(p.real.shown(), (QStringList{kNoFolder, kNoUser}));
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->List1));
    QVERIFY(f->List1->isEnabled());
    QVERIFY(f->DirDestino.isEmpty());
}

void TestFormsRealWindow::returnEntryChecksCascade()
{
    Program p;
    auto* f = p.open<frmISR>(p.menu.ISR);
    ui::runHandler([&] { f->cmbContrib->setText(p.ws.nitA); });
    enter([&](int& k) { f->cmbContrib_KeyPress(k); });
    p.settle();

    // Two amounts that begin with a number but are none: entering the next field refuses the
    // second, and entering that one refuses the first in turn.
    ui::runHandler([&] {
        f->casilla16->setText(QStringLiteral("5x"));
        f->casilla17->setText(QStringLiteral("7y"));
    });
    QTest::mouseClick(f->txtNomPat2, Qt::LeftButton);
    QCOMPARE(p.real.shown(), (QStringList{kAmount, kAmount}));
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->casilla16));
    QVERIFY(f->casilla17->Text().isEmpty());
    QVERIFY(f->casilla16->Text().isEmpty());
}

void TestFormsRealWindow::returnSaveButtonIsDrawnUp()
{
    Program p;
    auto* f = p.open<frmISR>(p.menu.ISR);
    ui::runHandler([&] { f->cmbContrib->setText(p.ws.nitA); });
    enter([&](int& k) { f->cmbContrib_KeyPress(k); });
    ui::runHandler([&] { f->casilla38->setText(QStringLiteral("abc")); });
    p.settle();

    // Pressing the save button enters it; its check says something and the user lets go meanwhile.
    p.real.whileOpen([&] { QTest::mouseRelease(f->cmdGrabar, Qt::LeftButton); });
    QTest::mousePress(f->cmdGrabar, Qt::LeftButton);
    QCOMPARE(p.real.shown(), QStringList{kAmount});
    QTRY_VERIFY(!f->cmdGrabar->isDown());
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->casilla38));
}

void TestFormsRealWindow::returnPromptAfterAMousePick()
{
    Program p;
    auto* f = p.open<frmISR>(p.menu.ISR);
    // What a print leaves in the status bar, with the focus on the print button.
    ui::SetFocus(f->cmdImprime);
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmdImprime));
    f->Stat->panel(3).setText(QStringLiteral("Imprimir"));
    p.settle();

    // Picking a taxpayer with the mouse enters the taxpayer box and confirms it: the return is
    // loaded, the focus is in line 1 and the taxpayer prompt is gone with the box.
    pickInList(f->cmbContrib, p.ws.nitB);
    QCOMPARE(f->txtNombre->text(), QStringLiteral("Bruno Díaz"));
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->casilla16));
    QCOMPARE(p.trace.mid(0, 2), (QStringList{QStringLiteral("cmdImprime-"), QStringLiteral("cmbContrib+")}));
    QCOMPARE(prompt(f), QString());
}

void TestFormsRealWindow::gridDoubleClickLoadsTheRowClicked_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("entry form") << "frmPlanillas";
    QTest::newRow("older entry form") << "frmIngresos";
    QTest::newRow("entry form with print panel") << "frmImpRep";
}

void TestFormsRealWindow::gridDoubleClickLoadsTheRowClicked()
{
    QFETCH(QString, form);
    Program p;
    frmPlanillas* f = p.entryForm(form);
    pickTaxpayer(*f, p.ws.nitA);
    p.settle();
    QCOMPARE(f->grdDetalle->rowCount(), 3);

    // The user highlights the first row; then types the key of the third document, which the
    // lookup finds: the highlight goes with it.
    QTest::mouseClick(f->grdDetalle->viewport(), Qt::LeftButton, {}, f->grdDetalle->cellRect(0, 1).center());
    QTRY_COMPARE(f->grdDetalle->currentRow(), 0);
    ui::runHandler([&] { f->cmbProvee->setText(p.ws.prov2); });
    enter([&](int& k) { f->cmbProvee_KeyPress(k); });
    pickType(*f, 7);
    ui::runHandler([&] { f->txtDoc->setText(QStringLiteral("103")); });
    enter([&](int& k) { f->txtDoc_KeyPress(k); });
    QCOMPARE(f->txtCantidad->Text().isEmpty(), false);
    QTRY_COMPARE(f->grdDetalle->currentRow(), 2);

    // A double click on the first row loads the first document, not the one found.
    doubleClickRow(f->grdDetalle, 0);
    QTRY_COMPARE(f->txtDoc->text(), QStringLiteral("101"));
    QCOMPARE(f->cmbProvee->Text(), p.ws.prov1);
    QCOMPARE(f->txtSerie->text(), QStringLiteral("A"));
    QCOMPARE(f->grdDetalle->currentRow(), 0);

    // And a double click on the second, the second.
    doubleClickRow(f->grdDetalle, 1);
    QTRY_COMPARE(f->txtDoc->text(), QStringLiteral("102"));
}

void TestFormsRealWindow::printFormGridFollowsItsSort()
{
    Program p;
    auto* f = p.open<frmReportes>(p.menu.mn00202);
    pickTaxpayer(*f, p.ws.nitA);
    QCOMPARE(f->grdDetalle->rowCount(), 3);
    QTRY_COMPARE(f->grdDetalle->currentRow(), 0);

    // A sort by date, descending on the second click: the rows and the highlight follow the
    // record set, which stands on its first row.
    auto* header = f->grdDetalle->horizontalHeader();
    const QPoint fecha(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, fecha);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, fecha);
    QCOMPARE(f->grdDetalle->text(0, 4), QStringLiteral("103"));
    QTRY_COMPARE(f->grdDetalle->currentRow(), 0);
    QCOMPARE(f->dtDetalle->Recordset().field(QStringLiteral("NoDoc")).toString(), QStringLiteral("103"));
}

void TestFormsRealWindow::formsOpenedAgainStartAsDesigned()
{
    Program p;
    // The print form shows A's worksheet, is closed and opened again: it shows no worksheet, only
    // the taxpayer it last showed in the box, ready for Enter.
    auto* print = p.open<frmReportes>(p.menu.mn00202);
    pickTaxpayer(*print, p.ws.nitA);
    QCOMPARE(print->txtNombre->text(), QStringLiteral("Ana Pérez"));
    QCOMPARE(print->grdDetalle->rowCount(), 3);
    // Another window comes to the front (the print form keeps its taxpayer), then the print
    // form is closed.
    p.open<frmContribuyente>(p.menu.mn00101);
    QCOMPARE(print->ContribAnterior, QStringLiteral("1"));
    QTest::mouseClick(print->cmdSalir, Qt::LeftButton);
    QTRY_VERIFY(!print->isLoaded());
    print = p.open<frmReportes>(p.menu.mn00202);
    QCOMPARE(print->cmbContrib->Text(), p.ws.nitA);
    QCOMPARE(print->txtNombre->text(), QString());
    QCOMPARE(print->grdDetalle->rowCount(), 0);
    QCOMPARE(print->txtTotfac->text(), QString());
    enter([&](int& k) { print->cmbContrib_KeyPress(k); });
    QCOMPARE(print->txtNombre->text(), QStringLiteral("Ana Pérez"));
    QCOMPARE(print->grdDetalle->rowCount(), 3);
    QTest::mouseClick(print->cmdSalir, Qt::LeftButton);

    // The statistics form: the second of two taxpayers of one name is chosen, the form closed
    // and opened again: nothing is chosen, and printing asks for a taxpayer.
    auto* stats = p.open<frmReport01>(p.menu.mn00501);
    QCOMPARE(stats->cmbOrganizacion->count(), 3);
    ui::runHandler([&] { stats->cmbOrganizacion->setBoundText(QStringLiteral("3")); });
    QCOMPARE(stats->cmbOrganizacion->BoundText(), QStringLiteral("3"));
    QTest::mouseClick(stats->cmdExit, Qt::LeftButton);
    QTRY_VERIFY(!stats->isLoaded());
    stats = p.open<frmReport01>(p.menu.mn00501);
    QCOMPARE(stats->cmbOrganizacion->Text(), QString());
    QCOMPARE(stats->cmbOrganizacion->BoundText(), QString());
    QVERIFY(stats->OptAreas->isChecked());
    QTest::mouseClick(stats->cmdImprime, Qt::LeftButton);
    QCOMPARE(p.real.shown(), QStringList{QStringLiteral(" Debe seleccionar un contribuyente válido...")});

    // The entry form too: no taxpayer's boxes, no worksheet.
    auto* entry = p.open<frmPlanillas>(p.menu.mn00201);
    pickTaxpayer(*entry, p.ws.nitB);
    QCOMPARE(entry->grdDetalle->rowCount(), 1);
    QTest::mouseClick(entry->cmdSalir, Qt::LeftButton);
    QTRY_VERIFY(!entry->isLoaded());
    entry = p.open<frmPlanillas>(p.menu.mn00201);
    QCOMPARE(entry->txtNombre->text(), QString());
    QCOMPARE(entry->grdDetalle->rowCount(), 0);
}

void TestFormsRealWindow::entryGridKeepsItsToolTip()
{
    Program p;
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    QCOMPARE(f->grdDetalle->toolTip(), QStringLiteral("Doble click para seleccionar..."));
    QCOMPARE(f->grdDetalle->Caption(), QStringLiteral("LISTADO DE DOCUMENTOS..."));
}

// Tab from the last button enters the grid, the arrows move between its rows, and Tab and
// Shift+Tab leave it as they leave any other control.
void TestFormsRealWindow::entryGridByKeyboard()
{
    Program p;
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    pickTaxpayer(*f, p.ws.nitA);
    standIn(f, f->cmdSalir);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->grdDetalle));
    const int row = f->grdDetalle->currentRow();
    QTest::keyClick(f->grdDetalle, Qt::Key_Down);
    QTRY_COMPARE(f->grdDetalle->currentRow(), row + 1);
    QCOMPARE(f->dtDetalle->Recordset().field(QStringLiteral("NoDoc")).toString(), f->grdDetalle->text(row + 1, 5));
    QTest::keyClick(f->grdDetalle, Qt::Key_Tab);
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbContrib));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->grdDetalle));
    QTest::keyClick(f->grdDetalle, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmdSalir));
    QCOMPARE(p.real.shown(), QStringList());
}

// A double click on a grid row while the price box refuses to be left (empty price): the message,
// the focus stays in the price, and the grid's highlight stays on the document the fields show.
void TestFormsRealWindow::refusedDoubleClickKeepsTheRowShown()
{
    Program p;
    addStoredFuel(p);
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    typeTheKey(p, f, QStringLiteral("105"));
    QCOMPARE(f->grdDetalle->rowCount(), 4);
    QTRY_COMPARE(f->grdDetalle->currentRow(), 3);
    standIn(f, f->txtUnitario);
    ui::runHandler([&] { f->txtUnitario->setText(QString()); });
    p.settle();

    // The first press says why; the rest of the double click reaches the window while the message
    // is up, which blocks it (sent through the window system, as a user's clicks come).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QWidget* viewport = f->grdDetalle->viewport();
    QWindow* window = viewport->window()->windowHandle();
    const QPoint at = viewport->mapTo(viewport->window(), f->grdDetalle->cellRect(0, 1).center());
    p.real.whileOpen([&] {
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    });
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::qWait(100);
    QCOMPARE(p.real.shown(), QStringList{QStringLiteral(" Debe ingresar un cantidad numérica...")});
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->txtUnitario));
    QCOMPARE(f->txtDoc->text(), QStringLiteral("105"));
    QCOMPARE(f->grdDetalle->currentRow(), 3);
    QCOMPARE(f->dtDetalle->Recordset().field(QStringLiteral("NoDoc")).toString(), QStringLiteral("105"));
}

// Supplier names and series show whole in the grid while it has room for them; with no room the
// widest column gives way first.
void TestFormsRealWindow::entryGridColumnsShowTheirContents()
{
    Program p;
    const QString longName = QStringLiteral("Librería Ñandú y Cía. de Papelería de Tolvania");
    p.ws.db.exec(QStringLiteral("UPDATE Proveedores SET Nombre = '%1' WHERE Nit = '%2';"
                                "UPDATE Planilla_Det SET Serie = 'FEL-A1B2C3' WHERE NoDoc = '101';")
                     .arg(longName, p.ws.prov1));
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    pickTaxpayer(*f, p.ws.nitA);
    ui::DBGrid* grid = f->grdDetalle;
    QTRY_VERIFY(grid->isVisible());
    const auto whole = [&](int row, int column) {
        const QString text = grid->text(row, column);
        return grid->fontMetrics().horizontalAdvance(text) < grid->columnWidth(column);
    };
    for (int column = 0; column < grid->columnCount(); ++column)
        for (int row = 0; row < grid->rowCount(); ++row)
            QVERIFY2(whole(row, column), qPrintable(grid->text(row, column)));
    int used = 0;
    for (int column = 0; column < grid->columnCount(); ++column)
        used += grid->columnWidth(column);
    QVERIFY(used <= grid->viewport()->width() + grid->columnWidth(grid->columnCount() - 1));

    // A narrow window: the columns still fit the grid, and the name gives way first.
    p.menu.resize(700, 600);
    f->subWindow()->resize(600, f->subWindow()->height());
    QTest::qWait(50);
    int fitted = 0;
    for (int column = 0; column < grid->columnCount() - 1; ++column)
        fitted += grid->columnWidth(column);
    QVERIFY2(fitted <= grid->viewport()->width(), qPrintable(QString::number(fitted)));
    QVERIFY(!whole(0, 1));
    QVERIFY(whole(0, 0));
}

void TestFormsRealWindow::leavingHandlersPassOverTheFieldClicked_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("left");        // the field whose leaving moves the focus
    QTest::addColumn<QString>("clicked");     // where the user clicks from it
    QTest::addColumn<QStringList>("trace");   // what the form hears, in order
    const auto row = [](const char* form, const char* left, const char* clicked, const char* target) {
        const QString l = QLatin1String(left), c = QLatin1String(clicked), t = QLatin1String(target);
        QTest::addRow("%s %s", form, left) << QString::fromLatin1(form) << l << c << QStringList{l + u'-', t + u'+'};
    };
    // The entry form: the expense box leads on to the amount, a fuel's amount to its price, the
    // price and the total to the save button, a name chosen without its tax id to the type list.
    row("frmPlanillas", "cmbGasto", "txtDoc", "txtCantidad");
    row("frmPlanillas", "txtCantidad", "txtDoc", "txtUnitario");
    row("frmPlanillas", "txtUnitario", "txtDoc", "cmdGrabar");
    row("frmPlanillas", "txtCalculos", "txtDoc", "cmdGrabar");
    row("frmPlanillas", "cmbNProvee", "cmbContrib", "cmbTipo");
    // The older forms: the price (its total follows quietly) and the supplier's name.
    for (const char* form : {"frmIngresos", "frmImpRep"}) {
        row(form, "txtUnitario", "txtDoc", "cmdGrabar");
        row(form, "cmbNProvee", "cmbContrib", "cmbTipo");
    }
}

void TestFormsRealWindow::leavingHandlersPassOverTheFieldClicked()
{
    QFETCH(QString, form);
    QFETCH(QString, left);
    QFETCH(QString, clicked);
    QFETCH(QStringList, trace);
    Program p;
    frmPlanillas* f = p.entryForm(form);
    const auto stand = [&](QWidget* w) { standIn(f, w); };
    if (left == QLatin1String("cmbNProvee")) {
        pickTaxpayer(*f, p.ws.nitA);
        stand(f->cmbNProvee);
        ui::runHandler([&] { f->cmbNProvee->setBoundText(p.ws.prov1); });
    } else {
        typeUpToTheDate(p, f);
        // A plain expense, or a fuel with its amount and price.
        const bool fuel = left != QLatin1String("cmbGasto");
        ui::runHandler([&] { f->cmbGasto->setBoundText(fuel ? QStringLiteral("24") : QStringLiteral("1")); });
        if (fuel) {
            stand(f->txtCantidad);
            ui::runHandler([&] { f->txtCantidad->setText(QStringLiteral("100.00")); });
        }
        if (left == QLatin1String("txtUnitario") || left == QLatin1String("txtCalculos")) {
            enter([&](int& k) { f->txtCantidad_KeyPress(k); });   // the fuel boxes show
            stand(f->txtUnitario);
            ui::runHandler([&] { f->txtUnitario->setText(QStringLiteral("30.00")); });
        }
        if (left == QLatin1String("txtCalculos"))
            stand(f->cmdGrabar);   // leaving the price works the total out and moves on
        stand(f->findChild<QWidget*>(left));
    }
    const bool confirmed = f->DocConfirmado;
    p.settle();
    QCOMPARE(f->focusedField()->objectName(), left);

    // The field clicked runs nothing: the focus goes from the field left to where it leads.
    auto* target = f->findChild<QWidget*>(clicked);
    QVERIFY(target && target->isVisible());
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    const QString last = trace.last().chopped(1);
    QTRY_COMPARE(f->focusedField()->objectName(), last);
    QTest::qWait(30);
    QCOMPARE(p.trace, trace);
    QCOMPARE(p.real.shown(), QStringList());
    // The number box was not entered: the number stays confirmed as it was.
    QCOMPARE(f->DocConfirmado, confirmed);
}

namespace {
const QString kNoSupplier = QStringLiteral(" Debe seleccionar un proveedor válido...");
const QString kNoTaxpayer = QStringLiteral(" Debe seleccionar un Contribuyente válido...");
const QString kRange = QStringLiteral(" Debe ingresar una fecha entre el intervalo : 01/07/2002 al: 30/06/2003");
const QString kBadNumber = QStringLiteral(" Debe ingresar un Número de Documento válido...");

// What a field shows; "DocConfirmado" is the form's flag.
QString shownIn(frmPlanillas* f, const QString& name)
{
    if (name == QLatin1String("DocConfirmado"))
        return f->DocConfirmado ? QStringLiteral("true") : QStringLiteral("false");
    QWidget* w = f->findChild<QWidget*>(name);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return QStringLiteral("<no field %1>").arg(name);
}
} // namespace

void TestFormsRealWindow::leavingHandlersEndWhereTheyLead_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("left");        // how the form stands before: see the test
    QTest::addColumn<QStringList>("steps");   // "click X", "arrow X" (a combo's arrow), "Tab", "type T", "alt K"
    QTest::addColumn<QStringList>("ends");    // where the focus is after each step
    QTest::addColumn<QStringList>("shown");   // the message boxes shown, in order
    QTest::addColumn<QStringList>("passed");  // fields passed over: they never run a handler
    QTest::addColumn<QStringList>("texts");   // "field=text" at the end
    const QStringList none;
    const QStringList numeric{QStringLiteral(" Debe ingresar un cantidad numérica...")};
    // One click (or Tab): the field clicked is passed over when the focus ends elsewhere.
    const auto row = [&](const char* form, const char* left, const char* into, const char* end, const QStringList& shown) {
        const QString in = QString::fromLatin1(into);
        const QString clicked = in.section(u' ', 0, 0);
        const QStringList passed = clicked == QLatin1String("Tab") || clicked == QLatin1String(end) ? none : QStringList{clicked};
        const QString step = in == QLatin1String("Tab") ? in
            : in.endsWith(QLatin1String(" arrow"))      ? QStringLiteral("arrow ") + clicked
                                                         : QStringLiteral("click ") + clicked;
        QTest::addRow("%s %s into %s", form, left, into) << QString::fromLatin1(form) << QString::fromLatin1(left)
                                                         << QStringList{step} << QStringList{QString::fromLatin1(end)}
                                                         << shown << passed << none;
    };
    // The fields clicked have guards or redirects of their own: the number and the expense type
    // check the fields before them, the date confirms an unconfirmed number, the price works the
    // total out and the total and the expense type send the focus on. Passed over, none of that
    // runs: the field the leaving handler chose is entered.
    row("frmPlanillas", "expense", "txtDoc", "txtCantidad", none);
    row("frmPlanillas", "expense, number unconfirmed", "txtFecha", "txtCantidad", none);
    row("frmPlanillas", "fuel expense", "txtUnitario", "txtCantidad", none);
    row("frmPlanillas", "fuel expense", "txtCalculos", "txtCantidad", none);
    row("frmPlanillas", "fuel amount", "txtCalculos", "txtUnitario", none);
    row("frmPlanillas", "fuel amount", "txtDoc", "txtUnitario", none);
    row("frmPlanillas", "fuel amount", "cmbGasto", "txtUnitario", none);
    row("frmPlanillas", "fuel amount, number unconfirmed", "txtFecha", "txtUnitario", none);
    // An empty price says so once, however it is left, and keeps the focus.
    row("frmPlanillas", "empty price", "Tab", "txtUnitario", numeric);
    row("frmPlanillas", "empty price", "cmbGasto", "txtUnitario", numeric);
    row("frmPlanillas", "empty price", "txtCalculos", "txtUnitario", numeric);
    row("frmPlanillas", "empty price", "cmbGasto arrow", "txtUnitario", numeric);
    row("frmPlanillas", "fuel amount", "cmbGasto arrow", "txtUnitario", none);
    row("frmPlanillas", "price", "txtCalculos", "cmdGrabar", none);
    row("frmPlanillas", "price", "cmbGasto", "cmdGrabar", none);
    row("frmPlanillas", "total", "txtUnitario", "cmdGrabar", none);
    row("frmPlanillas", "total", "txtFecha", "cmdGrabar", none);
    // A name chosen without its tax id: the type has not been chosen yet, which the number, the
    // date and the expense type would each say.
    row("frmPlanillas", "name only", "txtDoc", "cmbTipo", none);
    row("frmPlanillas", "name only", "txtFecha", "cmbTipo", none);
    row("frmPlanillas", "name only", "cmbGasto", "cmbTipo", none);
    for (const char* form : {"frmIngresos", "frmImpRep"}) {
        row(form, "price", "txtDoc", "cmdGrabar", none);
        row(form, "price", "cmbGasto", "cmdGrabar", none);
        row(form, "price, number unconfirmed", "txtFecha", "cmdGrabar", none);
        row(form, "name only", "txtDoc", "cmbTipo", none);
        row(form, "name only", "txtFecha", "cmbTipo", none);
    }

    // Where the focus ends refuses in turn: its refusal is shown, once.
    const auto steps = [](const char* form, const char* name, const QStringList& steps, const QStringList& ends,
                          const QStringList& shown, const QStringList& passed, const QStringList& texts) {
        QTest::addRow("%s %s", form, name) << QString::fromLatin1(form) << QString::fromLatin1(name) << steps << ends
                                           << shown << passed << texts;
    };
    // The expense box refuses (no supplier) and leaves for the amount box, which refuses too
    // (the same refusal, not shown again) for the supplier box, which refuses for the taxpayer.
    steps("frmPlanillas", "fresh", {"click cmbGasto"}, {"cmbContrib"}, {kNoSupplier, kNoTaxpayer}, {},
          {"cmbContrib=", "cmbProvee="});
    steps("frmPlanillas", "taxpayer 125", {"arrow cmbGasto"}, {"cmbContrib"}, {kNoSupplier, kNoTaxpayer}, {},
          {"cmbContrib=125", "cmbProvee="});
    // Each field left that sends the focus on takes one press: the clear button acts on the fourth.
    steps("frmPlanillas", "fuel expense, priced", {"click cmdLimpiar", "click cmdLimpiar", "click cmdLimpiar", "click cmdLimpiar"},
          {"txtCantidad", "txtUnitario", "cmdGrabar", "cmbProvee"}, {}, {}, {"txtCalculos=", "txtDoc=", "cmbProvee=", "cmbContrib=" + nit(1000001)});
    // A guard that refuses where the click lands: the field before that wants mending.
    steps("frmPlanillas", "supplier, no type", {"click txtDoc"}, {"cmbTipo"},
          {QStringLiteral(" Debe seleccionar un Tipo de Documento válido...")}, {}, {"cmbTipo=", "txtDoc="});
    steps("frmPlanillas", "date outside the period", {"arrow cmbGasto"}, {"txtFecha"}, {kRange}, {},
          {"txtFecha=20/08/2003"});
    steps("frmPlanillas", "date outside the period, into the amount", {"click txtCantidad"}, {"txtFecha"}, {kRange},
          {}, {"txtFecha=20/08/2003"});
    // The form lost the activation with the focus in the expense box: the supplier went with it.
    steps("frmPlanillas", "expense, deactivated", {"click txtDoc"}, {"cmbProvee"}, {kNoSupplier}, {"txtDoc"},
          {"cmbProvee=", "txtDoc="});
    // A number typed without Enter that is no number: the date the expense box refuses for is
    // passed over on the way to the amount, whose refusal sends the focus to the date, which
    // confirms the number, which refuses it. Clicking the date asks again.
    steps("frmPlanillas", "number 12A", {"arrow cmbGasto", "click txtFecha"}, {"txtDoc", "txtDoc"},
          {kRange, kBadNumber, kBadNumber}, {}, {"txtDoc=12A", "DocConfirmado=false", "txtCantidad="});
    // A stored document loaded by its number, its amount typed over: passing over the number
    // and the date keeps what was typed (nothing looks the document up again).
    steps("frmPlanillas", "stored fuel", {"click txtDoc", "type 600", "click txtFecha"},
          {"txtCantidad", "txtCantidad", "txtUnitario"}, {}, {"txtDoc", "txtFecha"},
          {"txtCantidad=600.00", "txtUnitario=47.00", "txtCalculos=423.00", "txtTotfac=1,023.00", "DocConfirmado=true"});
    // The amount changed, then the save's access key: each leaving handler takes its own press,
    // and the save stores the amount without the tax worked out again (1,023.00 - 423.00 + 846.00).
    steps("frmPlanillas", "stored fuel, saved by the access key", {"click txtCantidad", "type 940", "alt G", "alt G"},
          {"txtCantidad", "txtCantidad", "txtUnitario", "cmbProvee"}, {}, {}, {"txtTotfac=1,446.00", "cmbProvee=" + nit(5000001)});
    steps("frmPlanillas", "stored plain", {"click txtDoc", "type 600", "click txtFecha"},
          {"txtCantidad", "txtCantidad", "txtFecha"}, {}, {"txtDoc"}, {"txtCantidad=600.00", "DocConfirmado=true"});
    // The date box confirms the number, whose lookup fails in the database: the error is shown.
    steps("frmPlanillas", "detail unreadable", {"arrow cmbGasto"}, {"txtFecha"},
          {kRange, QStringLiteral("3070 : ") + db::describe(db::err::UnknownField, QStringLiteral("Provee"))}, {},
          {"txtDoc=106"});
}

void TestFormsRealWindow::leavingHandlersEndWhereTheyLead()
{
    QFETCH(QString, form);
    QFETCH(QString, left);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, ends);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, passed);
    QFETCH(QStringList, texts);
    Program p;
    frmPlanillas* f = p.entryForm(form);
    const auto stand = [&](QWidget* w) { standIn(f, w); };
    const auto has = [&](const char* part) { return left.contains(QLatin1String(part)); };
    if (has("fresh") || has("taxpayer 125")) {
        stand(f->cmbContrib);
        if (has("125"))
            ui::runHandler([&] { f->cmbContrib->setText(QStringLiteral("125")); });
    } else if (has("supplier, no type")) {
        pickTaxpayer(*f, p.ws.nitA);
        ui::runHandler([&] { f->cmbProvee->setText(p.ws.prov1); });
        enter([&](int& k) { f->cmbProvee_KeyPress(k); });
        QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbTipo));
    } else if (has("date outside")) {
        typeUpToTheDate(p, f);
        stand(f->txtFecha);
        ui::runHandler([&] { f->txtFecha->setText(QStringLiteral("20/08/2003")); });
    } else if (has("name only")) {
        pickTaxpayer(*f, p.ws.nitA);
        stand(f->cmbNProvee);
        ui::runHandler([&] { f->cmbNProvee->setBoundText(p.ws.prov1); });
    } else if (has("stored")) {
        addStoredFuel(p);
        typeTheKey(p, f, has("fuel") ? QStringLiteral("105") : QStringLiteral("101"));
        QCOMPARE(f->txtCantidad->Text(), has("fuel") ? QStringLiteral("470.00") : QStringLiteral("100.00"));
        enter([&](int& k) { f->txtFecha_KeyPress(k); });
        QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->cmbGasto));
    } else if (has("number 12A") || has("detail unreadable")) {
        typeUpToTheDate(p, f);
        stand(f->txtDoc);
        ui::runHandler([&] { f->txtDoc->setText(has("12A") ? QStringLiteral("12A") : QStringLiteral("106")); });
        if (has("unreadable")) {
            // A detail record set without the columns of the document key.
            ui::runHandler([&] {
                f->dtDetalle->setRecordSource(QStringLiteral("SELECT Secuencia, Enc FROM Planilla_Det WHERE Enc = 1;"));
                f->dtDetalle->Refresh();
            });
        }
    } else {
        typeUpToTheDate(p, f);
        const bool fuel = !has("expense") || has("fuel");
        ui::runHandler([&] { f->cmbGasto->setBoundText(fuel ? QStringLiteral("24") : QStringLiteral("1")); });
        // The setting up goes only through fields whose leaving sends the focus nowhere else, or
        // to the next field it stands in.
        if (fuel) {
            for (QWidget* w : {static_cast<QWidget*>(f->lblUnitario), static_cast<QWidget*>(f->txtUnitario),
                               static_cast<QWidget*>(f->lblTotal), static_cast<QWidget*>(f->txtCalculos)})
                w->setVisible(true);
            ui::runHandler([&] { f->txtCantidad->setText(QStringLiteral("100.00")); });
            if (has("priced"))
                ui::runHandler([&] { f->txtUnitario->setText(QStringLiteral("30.00")); });
        }
        if (has("expense")) {
            stand(f->cmbGasto);
        } else {
            stand(f->txtCantidad);
            if (has("price") || has("total")) {
                stand(f->txtUnitario);
                if (!has("empty"))
                    ui::runHandler([&] { f->txtUnitario->setText(QStringLiteral("30.00")); });
            }
            if (has("total")) {
                stand(f->cmdGrabar);   // leaving the price works the total out and moves on
                stand(f->txtCalculos);
            }
        }
        // The number entered again but not confirmed: the date box would confirm it.
        if (has("unconfirmed"))
            f->DocConfirmado = false;
        if (has("deactivated")) {
            // Another window comes to the front and goes again.
            auto* other = p.open<frmContribuyente>(p.menu.mn00101);
            QVERIFY(other->Unload());
            QTRY_COMPARE(ui::activeForm(), static_cast<ui::Form*>(f));
            QTRY_VERIFY(QApplication::focusWidget() == f->cmbGasto || f->cmbGasto->isAncestorOf(QApplication::focusWidget()));
            QCOMPARE(f->cmbProvee->Text(), QString());
        }
    }
    p.settle();
    QWidget* from = f->focusedField();
    QVERIFY(from);

    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps.at(i);
        const QString what = step.section(u' ', 1);
        const qsizetype heard = p.trace.size();
        if (step == QLatin1String("Tab")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else if (step.startsWith(QLatin1String("alt "))) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_A + (what.at(0).unicode() - 'A')), Qt::AltModifier);
        } else if (step.startsWith(QLatin1String("type "))) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), what);
        } else if (step.startsWith(QLatin1String("arrow "))) {
            auto* combo = f->findChild<QComboBox*>(what);
            QVERIFY(combo && combo->isVisible());
            QTest::mouseClick(combo, Qt::LeftButton, {}, support::comboArrow(combo));
        } else {
            auto* target = f->findChild<QWidget*>(what);
            QVERIFY2(target && target->isVisible(), qPrintable(what));
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
        }
        if (!step.startsWith(QLatin1String("type ")))
            QTRY_VERIFY(p.trace.size() > heard);
        QTRY_VERIFY(f->focusedField()->objectName() == ends.at(i));
        QTest::qWait(60);
        QVERIFY2(f->focusedField()->objectName() == ends.at(i),
                 qPrintable(p.trace.join(u' ') + QStringLiteral(" | ") + p.real.shown().join(u'|')));
        QWidget* qtFocus = QApplication::focusWidget();
        QVERIFY(qtFocus);
        QWidget* expected = f->findChild<QWidget*>(ends.at(i));
        QVERIFY2(qtFocus == expected || expected->isAncestorOf(qtFocus), qPrintable(qtFocus->objectName()));
        // A list the click would have opened stays closed: the field the handler chose has the focus.
        for (QComboBox* combo : f->findChildren<QComboBox*>())
            QVERIFY2(!combo->view()->isVisible(), qPrintable(combo->objectName()));
    }
    QCOMPARE(p.real.shown(), shown);
    // The field left is left first, and the end is entered last; the fields passed over ran nothing.
    QCOMPARE(p.trace.first(), from->objectName() + u'-');
    QCOMPARE(p.trace.last(), ends.last() + u'+');
    for (const QString& over : passed) {
        QVERIFY2(!p.trace.contains(over + u'+') && !p.trace.contains(over + u'-'),
                 qPrintable(over + QStringLiteral(": ") + p.trace.join(u' ')));
    }
    for (const QString& text : texts)
        QCOMPARE(text.section(u'=', 0, 0) + u'=' + shownIn(f, text.section(u'=', 0, 0)), text);
}

void TestFormsRealWindow::guardOfTheListClickedWinsOverTheClick_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("end");
    QTest::newRow("type list, no supplier")
        << "cmbTipo" << " Debe seleccionar un proveedor válido..." << "cmbProvee";
    QTest::newRow("expense list, no number")
        << "cmbGasto" << " Debe ingresar un No. Documento válido..." << "txtDoc";
}

void TestFormsRealWindow::guardOfTheListClickedWinsOverTheClick()
{
    QFETCH(QString, combo);
    QFETCH(QString, message);
    QFETCH(QString, end);
    Program p;
    auto* f = p.open<frmPlanillas>(p.menu.mn00201);
    pickTaxpayer(*f, p.ws.nitA);
    if (combo == QLatin1String("cmbGasto")) {
        ui::runHandler([&] { f->cmbProvee->setText(p.ws.prov1); });
        enter([&](int& k) { f->cmbProvee_KeyPress(k); });
        pickType(*f, 7);
    }
    p.settle();
    // A click on the arrow: the guard says why once, and the list stays closed.
    auto* c = f->findChild<QComboBox*>(combo);
    QTest::mouseClick(c, Qt::LeftButton, {}, support::comboArrow(c));
    QTRY_COMPARE(f->focusedField()->objectName(), end);
    QTest::qWait(60);
    QCOMPARE(f->focusedField()->objectName(), end);
    QCOMPARE(p.real.shown(), QStringList{message});
    QVERIFY(!c->view()->isVisible());
}

namespace {

// What a form shows: every combo's row and text, every box's text, every check and option.
QStringList shownState(ui::Form* f)
{
    QStringList out;
    for (QWidget* w : f->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            out << name + u'=' + QString::number(combo->currentIndex()) + u'|' + combo->currentText();
        else if (auto* box = qobject_cast<QLineEdit*>(w); box && !qobject_cast<QComboBox*>(w->parentWidget()))
            out << name + u'=' + box->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
            out << name + u'=' + (button->isChecked() ? u'1' : u'0');
    }
    return out;
}

// Scrolls the main window's area, as a user does, until a control of a form wider or taller than
// the area is in view.
void bringIntoView(QWidget* w)
{
    auto* area = w->window()->findChild<QMdiArea*>();
    if (!area)
        return;
    const QRect view = area->viewport()->rect();
    const QRect at(w->mapTo(area->viewport(), QPoint()), w->size());
    const auto shift = [](QScrollBar* bar, int first, int last, int room) {
        if (last > room)
            bar->setValue(bar->value() + last - room + 4);
        else if (first < 0)
            bar->setValue(bar->value() + first - 4);
    };
    shift(area->horizontalScrollBar(), at.left(), at.right(), view.width());
    shift(area->verticalScrollBar(), at.top(), at.bottom(), view.height());
}

// Types a tax id into a catalogue's combo and confirms it with Enter, as the user does.
void typeNit(ui::Form* f, QComboBox* combo, const QString& nit)
{
    standIn(f, combo);
    QTest::keyClicks(QApplication::focusWidget(), nit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

void TestFormsRealWindow::wheelOverAControlTheFocusIsNotIn_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("stand");   // the field the focus is in meanwhile
    QTest::newRow("frmPlanillas") << "frmPlanillas" << "txtFecha";
    QTest::newRow("frmIngresos") << "frmIngresos" << "txtFecha";
    QTest::newRow("frmImpRep") << "frmImpRep" << "txtFecha";
    QTest::newRow("frmReportes") << "frmReportes" << "cmdSalir";
    QTest::newRow("frmISR") << "frmISR" << "casilla16";
    QTest::newRow("frmReport01") << "frmReport01" << "cmdExit";
    QTest::newRow("frmContribuyente") << "frmContribuyente" << "txtNombre";
    QTest::newRow("frmProveedor") << "frmProveedor" << "txtNombre";
    QTest::newRow("frmGastos") << "frmGastos" << "cmdSalir";
    QTest::newRow("frmImprime") << "frmImprime" << "cmdExit";
}

// The wheel over any control but the one the focus is in (its lists above all) changes nothing,
// takes no focus and runs no handler, whatever the control shows.
void TestFormsRealWindow::wheelOverAControlTheFocusIsNotIn()
{
    QFETCH(QString, form);
    QFETCH(QString, stand);
    Program p;
    ui::Form* f = openWithItsLists(p, form);
    QVERIFY(f);
    // Something chosen in every list, that a wheel could change.
    if (auto* print = qobject_cast<frmReportes*>(f)) {
        pickTaxpayer(*print, p.ws.nitA);
    } else if (auto* isr = qobject_cast<frmISR*>(f)) {
        ui::runHandler([&] { isr->cmbContrib->setText(p.ws.nitA); });
        enter([&](int& k) { isr->cmbContrib_KeyPress(k); });
    } else if (auto* entry = qobject_cast<frmPlanillas*>(f)) {
        ui::runHandler([&] { entry->cmbGasto->setBoundText(QStringLiteral("7")); });
    } else if (auto* catalogue = qobject_cast<frmContribuyente*>(f)) {
        typeNit(f, catalogue->cmbContrib, p.ws.nitB);
    } else if (auto* suppliers = qobject_cast<frmProveedor*>(f)) {
        typeNit(f, suppliers->cmbNit, p.ws.prov1);
    } else if (auto* expenses = qobject_cast<frmGastos*>(f)) {
        ui::runHandler([&] { expenses->cmbServicio->setBoundText(QStringLiteral("7")); });
    } else {
        auto* taxpayer = f->findChild<ui::DBCombo*>(QStringLiteral("cmbOrganizacion"));
        QVERIFY(taxpayer);
        ui::runHandler([&] { taxpayer->setBoundText(QStringLiteral("2")); });
    }
    QWidget* field = f->findChild<QWidget*>(stand);
    QVERIFY(field);
    standIn(f, field);
    p.settle();
    QWidget* focus = QApplication::focusWidget();
    const QStringList before = shownState(f);

    int wheeled = 0;
    for (QWidget* w : f->findChildren<QWidget*>()) {
        // The controls a user can reach, where they show (the return's lines scroll).
        if (w == field || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus
            || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        bringIntoView(w);
        if (!w->visibleRegion().contains(w->rect().center()))
            continue;
        // Grids, lists, scroll areas and tab bars scroll: see the return's lines below.
        if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QTabBar*>(w))
            continue;
        ++wheeled;
        for (int notches : {-1, 1, 1}) {
            support::wheel(w, notches);
            const QString where = w->objectName() + QStringLiteral(": ");
            QVERIFY2(p.trace.isEmpty(), qPrintable(where + p.trace.join(u' ')));
            QVERIFY2(p.real.shown().isEmpty(), qPrintable(where + p.real.shown().join(u'|')));
            QVERIFY2(QApplication::focusWidget() == focus, qPrintable(where + QApplication::focusWidget()->objectName()));
            QCOMPARE(f->focusedField(), field);
        }
    }
    QVERIFY(wheeled > 1);
    QCOMPARE(shownState(f), before);
}

void TestFormsRealWindow::wheelOverTheListsThenSave_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("lists");    // a notch down over each, with the focus elsewhere
    QTest::addColumn<QString>("query");        // what is stored then
    QTest::addColumn<QString>("stored");
    const QString detail = QStringLiteral("SELECT Provee, Tipo, Serie, Gasto, Monto, Galon FROM Planilla_Det WHERE NoDoc = '104'");
    const QStringList entryLists{"cmbGasto", "cmbTipo", "cmbProvee", "cmbNProvee", "cmbContrib"};
    const QString prov1 = nit(5000001);
    QTest::newRow("entry form, Alimentación") << "frmPlanillas" << "Alimentación 150.00" << entryLists << detail
                                              << prov1 + QStringLiteral("|0|A|1|150.0|<null>");
    QTest::newRow("entry form, Diesel") << "frmPlanillas" << "Diesel 300.00 at 30.00" << entryLists << detail
                                        << prov1 + QStringLiteral("|0|A|27|287.0|30.0");
    QTest::newRow("older entry form, Alimentación") << "frmIngresos" << "Alimentación 150.00" << entryLists << detail
                                                    << prov1 + QStringLiteral("|0|A|1|150.0|<null>");
    QTest::newRow("expense types, a rename") << "frmGastos" << "Educación superior" << QStringList{"cmbServicio"}
                                             << "SELECT Codigo, Descripcion FROM Gastos WHERE Codigo IN (7, 20) ORDER BY Codigo"
                                             << QStringLiteral("7|Educación superior\n20|Electrodomésticos");
    QTest::newRow("taxpayers") << "frmContribuyente" << "JUAN PEREZ" << QStringList{"cmbContrib"}
                               << "SELECT Nit, Nombre, Calle FROM Contribuyentes WHERE Nombre = 'JUAN PEREZ'"
                               << nit(1000009) + QStringLiteral("|JUAN PEREZ|Calle Tolvania 5");
    QTest::newRow("suppliers") << "frmProveedor" << "FERRETERIA TOLVANIA" << QStringList{"cmbNit"}
                               << "SELECT Nit, Nombre FROM Proveedores WHERE Nombre = 'FERRETERIA TOLVANIA'"
                               << nit(5000009) + QStringLiteral("|FERRETERIA TOLVANIA");
}

// A document typed in full, a notch of the wheel over each list with the focus elsewhere, then
// "Grabar": what was typed is stored.
void TestFormsRealWindow::wheelOverTheListsThenSave()
{
    QFETCH(QString, form);
    QFETCH(QString, document);
    QFETCH(QStringList, lists);
    QFETCH(QString, query);
    QFETCH(QString, stored);
    Program p;
    ui::Form* f = nullptr;
    if (form == QLatin1String("frmGastos")) {
        auto* g = p.open<frmGastos>(p.menu.mn00102);
        f = g;
        // Picked from the grid, renamed, and left with Tab.
        int row = 0;
        while (row < g->DBGrid1->rowCount() && g->DBGrid1->text(row, 0) != QStringLiteral("Educación"))
            ++row;
        QVERIFY(row < g->DBGrid1->rowCount());
        g->DBGrid1->scrollTo(g->DBGrid1->model()->index(row, 0));
        support::doubleClick(g->DBGrid1->viewport(), g->DBGrid1->cellRect(row, 0).center());
        QTRY_COMPARE(g->cmbServicio->Text(), QStringLiteral("Educación"));
        standIn(f, g->cmbServicio);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" superior"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(f->focusedField() != g->cmbServicio);
    } else if (form == QLatin1String("frmContribuyente") || form == QLatin1String("frmProveedor")) {
        f = form == QLatin1String("frmContribuyente") ? static_cast<ui::Form*>(p.open<frmContribuyente>(p.menu.mn00101))
                                                      : p.open<frmProveedor>(p.menu.mn00103);
        auto* combo = f->findChild<QComboBox*>(lists.first());
        typeNit(f, combo, form == QLatin1String("frmContribuyente") ? nit(1000009) : nit(5000009));
        QTRY_COMPARE(f->focusedField()->objectName(), QStringLiteral("txtNombre"));
        QTest::keyClicks(QApplication::focusWidget(), document);
        if (auto* street = f->findChild<QLineEdit*>(QStringLiteral("txtDireccion"))) {
            standIn(f, street);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Calle Tolvania 5"));
        }
    } else {
        auto* entry = p.entryForm(form);
        f = entry;
        typeUpToTheDate(p, entry);
        const bool fuel = document.startsWith(QLatin1String("Diesel"));
        ui::runHandler([&] { entry->cmbGasto->setBoundText(fuel ? QStringLiteral("27") : QStringLiteral("1")); });
        standIn(f, entry->txtCantidad);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), fuel ? QStringLiteral("300.00") : QStringLiteral("150.00"));
        if (fuel) {
            // The price confirmed with Enter works "Total Sin IDP" out and moves on to "Grabar".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(entry->txtUnitario));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("30.00"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(entry->cmdGrabar));
            QCOMPARE(entry->txtCalculos->Text(), QStringLiteral("287.00"));
        }
    }
    p.settle();
    QWidget* field = f->focusedField();
    QVERIFY(field);
    const QStringList before = shownState(f);

    for (const QString& name : lists) {
        auto* list = f->findChild<QComboBox*>(name);
        QVERIFY2(list && list->isVisible(), qPrintable(name));
        bringIntoView(list);
        support::wheel(list, -1);
        QCOMPARE(f->focusedField(), field);
    }
    QCOMPARE(shownState(f), before);
    QCOMPARE(p.trace, QStringList());

    auto* save = f->findChild<QAbstractButton*>(QStringLiteral("cmdGrabar"));
    QVERIFY(save);
    bringIntoView(save);
    support::click(save);
    QTRY_COMPARE(support::plainQuery(p.ws.db.path(), query), stored);
    QCOMPARE(p.real.shown(), QStringList());
}

// The return's lines scroll under the wheel wherever the pointer is on them, and the box the
// focus is in keeps it.
void TestFormsRealWindow::wheelScrollsTheReturnsLines()
{
    Program p;
    auto* f = p.open<frmISR>(p.menu.ISR);
    ui::runHandler([&] { f->cmbContrib->setText(p.ws.nitA); });
    enter([&](int& k) { f->cmbContrib_KeyPress(k); });
    QTRY_COMPARE(f->focusedField(), static_cast<QWidget*>(f->casilla16));
    // A window too short for every line.
    f->subWindow()->resize(f->subWindow()->width(), 300);
    auto* lines = f->findChild<QScrollArea*>(QStringLiteral("scrollLines"));
    QVERIFY(lines);
    QTRY_VERIFY(lines->verticalScrollBar()->maximum() > 0);
    lines->verticalScrollBar()->setValue(0);
    p.settle();
    const QStringList before = shownState(f);

    // Over a line's box the focus is not in, and over the one it is in.
    for (QWidget* over : {static_cast<QWidget*>(f->casilla17), static_cast<QWidget*>(f->casilla16)}) {
        const int at = lines->verticalScrollBar()->value();
        bringIntoView(over);
        QVERIFY(over->visibleRegion().contains(over->rect().center()));
        support::wheel(over, -1);
        QVERIFY2(lines->verticalScrollBar()->value() > at, qPrintable(over->objectName()));
        lines->verticalScrollBar()->setValue(0);
    }
    QCOMPARE(f->focusedField(), static_cast<QWidget*>(f->casilla16));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->casilla16));
    QCOMPARE(p.trace, QStringList());
    QCOMPARE(shownState(f), before);
}

void TestFormsRealWindow::catalogueGridsShowTheirKeysWhole_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("grid");
    QTest::newRow("taxpayers") << "frmContribuyente" << "grdConsulta";
    QTest::newRow("suppliers") << "frmProveedor" << "grdConsulta";
    QTest::newRow("expense types") << "frmGastos" << "DBGrid1";
}

// A catalogue's grid, once its tab shows, sizes its columns to their headings and contents: the
// key (the tax id, the description) shows whole on every row, and so does every other column
// (the grid scrolls sideways when they are wider than the grid).
void TestFormsRealWindow::catalogueGridsShowTheirKeysWhole()
{
    QFETCH(QString, form);
    QFETCH(QString, grid);
    Program p;
    const QString longNit = QStringLiteral("12345678901231");   // 14 characters, the most a tax id holds
    QVERIFY(Biblio::ValidaNit(longNit));
    p.ws.db.exec(QStringLiteral(
        "INSERT INTO Contribuyentes (Nit, Nombre, Calle, Casa, Depto) VALUES ('%1', 'CONTRIBUYENTE DE NOMBRE LARGO DE TOLVANIA', "
        "'Avenida Principal de San Tolvan', '12-40', 'Tolvania');"
        "INSERT INTO Proveedores (Nit, Nombre) VALUES ('%1', 'DISTRIBUIDORA DE PAPELERIA Y UTILES DE TOLVANIA');")
                     .arg(longNit));
    ui::Form* f = form == QLatin1String("frmContribuyente") ? static_cast<ui::Form*>(p.open<frmContribuyente>(p.menu.mn00101))
                : form == QLatin1String("frmProveedor")     ? static_cast<ui::Form*>(p.open<frmProveedor>(p.menu.mn00103))
                                                            : p.open<frmGastos>(p.menu.mn00102);
    auto* g = f->findChild<ui::DBGrid*>(grid);
    QVERIFY(g);
    if (auto* tabs = f->findChild<QTabWidget*>(QStringLiteral("SSTab1"))) {
        QVERIFY(!g->isVisible());
        support::click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
    }
    QTRY_VERIFY(g->isVisible());
    QTest::qWait(30);
    QVERIFY(g->rowCount() > 2);
    // What the view draws of a cell's text: the cell less its grid line and the margins each side.
    const int margins = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1) + 1;
    const auto whole = [&](int row, int column) {
        return g->fontMetrics().horizontalAdvance(g->text(row, column)) + margins <= g->columnWidth(column);
    };
    QString longest;
    for (int row = 0; row < g->rowCount(); ++row) {
        if (g->text(row, 0).size() > longest.size())
            longest = g->text(row, 0);
        for (int column = 0; column < g->columnCount(); ++column)
            QVERIFY2(whole(row, column), qPrintable(g->headerText(column) + QStringLiteral(": ") + g->text(row, column)));
    }
    if (form != QLatin1String("frmGastos"))
        QCOMPARE(longest, longNit);
}

QTEST_MAIN(TestFormsRealWindow)
#include "test_forms_real_window.moc"
