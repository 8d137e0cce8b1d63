// The income-tax return form: loading a taxpayer and the return, the entry chain with Enter and
// Tab and its checks, saving (with the lock question and other errors), the menu entry and the
// closing of the form.
#include "income_tax/frm_isr.h"
#include "core/biblio.h"
#include "core/mdi_menu.h"
#include "platform/db/database.h"
#include "platform/report/report_control.h"
#include "platform/system/app_info.h"
#include "platform/ui/data_control.h"
#include "platform/ui/db_combo.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/masked_box.h"
#include "platform/ui/status_bar.h"
#include "support/report_presenter.h"
#include "support/scripted_dialogs.h"
#include "support/support.h"
#include "catalogs/nit_catalog_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {

using namespace nit_catalog_test;

const QString kAmount = QStringLiteral("Debe ingresar una cantidad válida...");
const QString kName = QStringLiteral("Debe ingresar un nombre válido...");
const QString kTooLong3 = QStringLiteral("El Nit no puede ser mayor de 14 posiciones...");
const QString kTooLong4 = QStringLiteral("El Nit nom puede ser mayor de 14 posiciones...");

QString plain(const QString& prompt)
{
    // The expected record of an information box with an empty title, in the "prompt | style |
    // title" shape that messages() returns. Compare the lock question below, whose title is ZAL
    // and whose style adds vbYesNo.
    return QStringLiteral("%1 | %2 | ").arg(prompt).arg(ui::vbInformation);
}

// Ana has a stored return; Juan has none; 22222227 is not in the catalogue but has a return.
struct Fixture {
    support::TempSettings settings;
    support::TestDatabase db;
    Fixture()
    {
        // This is set before any form opens the database, so a save that meets another session's
        // lock ends at this timeout and reaches the retry question.
        db::setLockTimeout(100);
        // Two catalogue taxpayers and two returns are seeded. 12345679 fills all seventeen ISR
        // columns. 22222227 has only Nit and Cas16, so its other columns stay NULL. 1000064K has
        // no return, so saving it inserts a row.
        db.exec(QStringLiteral(
            "INSERT INTO Contribuyentes (Nit, Nombre, NPat, NomPat) VALUES ('12345679', 'Ana López', '76543218', 'Empresa S.A.');"
            "INSERT INTO Contribuyentes (Nit, Nombre) VALUES ('1000064K', 'Juan Pérez');"
            "INSERT INTO ISR VALUES ('12345679', '150000', '25000', 'Otra S.A.', '1000064K', '30000', 'Tercera', "
            "'76543218', '12000', '4800', '1200', '3500', '0', '1000', '2500', '300', '15000');"
            "INSERT INTO ISR (Nit, Cas16) VALUES ('22222227', '101000');"));
        // The forms open the database named by this global, so pointing it at the temporary file
        // keeps every test off real data.
        Biblio::gBaseDatos = db.path();
        // Period 3 is the default period that the print's selection formula looks up. The two
        // dates below are what the period label and the print title show.
        Biblio::GuardaConfiguracion(QStringLiteral("DefaultPer"), QStringLiteral("3"));
        Biblio::gPeriodoDel = QStringLiteral("01/01/2009");
        Biblio::gPeriodoAl = QStringLiteral("31/01/2009");
    }
    // The stored returns, every column joined by "|", sorted by tax id.
    QStringList rows() const
    {
        QStringList out;
        // Opens a connection of its own, so the rows read are those the form wrote to the file,
        // not what its boxes show.
        db::Database d = db::Database::open(db.path(), Biblio::kConnect);
        for (db::Recordset rs = d.openRecordset(QStringLiteral("SELECT * FROM ISR ORDER BY Nit")); !rs.eof(); rs.moveNext()) {
            QStringList values;
            // A NULL column turns into an empty string through toString(), so it adds nothing
            // between two separators.
            for (int i = 0; i < rs.fieldCount(); ++i)
                values << rs.field(i).toString();
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }
};

// The seeded 12345679 return as rows() prints it: seventeen columns in table order, Nit first.
const QString kAnaRow = QStringLiteral(
    "12345679|150000|25000|Otra S.A.|1000064K|30000|Tercera|76543218|12000|4800|1200|3500|0|1000|2500|300|15000");
// Nit and Cas16 are followed by fifteen separators, one for each NULL column, which gives
// seventeen fields in all.
const QString kOtherRow = QStringLiteral("22222227|101000") + QString(15, QLatin1Char('|'));

bool open(frmISR& f)
{
    // Load runs before Show, and the wait for activation is needed because the entry chain moves
    // on real focus changes. The function returns false if the window never becomes active, so
    // each test can QVERIFY it.
    f.Load();
    f.Show();
    f.activateWindow();
    return QTest::qWaitForWindowActive(&f);
}

void load(frmISR& f, const QString& nit)
{
    // Goes through typeNitInto from the catalogue test support, the same entry a user makes in the
    // combo. loadRefusesBlankOrInvalidNit shows that a refused id leaves the loaded taxpayer in
    // place.
    typeNitInto(f.cmbContrib, nit);
}

// The typed amounts, then lines 5, 12, 13, 14, 18, joined by "|".
QString amounts(const frmISR& f)
{
    // The result holds the twelve typed boxes in kCasillasDigitadas order, an "=" marker, then the
    // five computed boxes. All are read with Text(), the raw value, not the display format that
    // text() shows while the box is unfocused.
    QStringList out;
    for (int n : income_tax::kCasillasDigitadas)
        out << f.casilla(n)->Text();
    out << QStringLiteral("=");
    for (int n : income_tax::kCasillasCalculadas)
        out << f.casilla(n)->Text();
    return out.join(QLatin1Char('|'));
}

QString employers(const frmISR& f)
{
    // The name and first employer are read with text(); the second and third employers' names and
    // tax ids are read with the MaskedBox Text().
    return QStringList{f.txtNombre->text(), f.txtNomPat1->text(), f.txtNitPat1->text(), f.txtNomPat2->Text(),
                       f.txtNitPat2->Text(), f.txtNomPat3->Text(), f.txtNitPat3->Text()}
        .join(QLatin1Char('|'));
}

// This is the typed half of amounts() for a taxpayer loaded without a return: twelve zeros and the
// marker. Each test appends the computed half.
const QString kZeros = QStringLiteral("0|0|0|0|0|0|0|0|0|0|0|0|=|");

// Presses a key in the focused widget and lets the queued focus moves run.
void press(frmISR& f, Qt::Key key)
{
    QWidget* w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, key);
    Q_UNUSED(f);
}

void typeInto(ui::MaskedBox* box, const QString& text)
{
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

// Each slot builds its own Fixture, dialog script and form. Each _data slot feeds its rows to the
// slot of the same name.
class TestFrmIsr : public QObject {
    Q_OBJECT
private slots:
    void loadShowsTaxpayerAndReturn();
    void loadClearsThePreviousTaxpayer();
    void loadRefusesBlankOrInvalidNit_data();
    void loadRefusesBlankOrInvalidNit();
    void clearKeepsLine18AndTaxpayer();
    void chainWithKey_data();
    void chainWithKey();
    void emptyEmployerNameJumpsToLine7();
    void entryChecks_data();
    void entryChecks();
    void saveCreatesThenOverwrites();
    void saveRefusesAnotherOrNoTaxId_data();
    void saveRefusesAnotherOrNoTaxId();
    void saveStopsAtARefusedAmount_data();
    void saveStopsAtARefusedAmount();
    void lockedSaveAsksToRetry_data();
    void lockedSaveAsksToRetry();
    void otherErrorIsASystemError();
    void menuOpensOnceAndClosingUnlocks();
    void shortWindowKeepsTheFormInRoomAndScrollsToTheFocus();
    void openedAgainKeepsItsSize();
    void destroyedWhileTheFocusMovesOn();
    void closingKeepsTheFlagWhileAWorksheetIsOpen_data();
    void closingKeepsTheFlagWhileAWorksheetIsOpen();
    void activationRefreshesListAndTakesPendingSupplier();
    void printSetsEverySlotInOrder();
    void printComputesFirstAndNeedsNoTaxpayer();
    void printRefusesABoxThatIsNoAmount_data();
    void printRefusesABoxThatIsNoAmount();
};

void TestFrmIsr::loadShowsTaxpayerAndReturn()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    QCOMPARE(f.windowTitle(), QStringLiteral("ISR"));
    QCOMPARE(f.lblActual->text(), QStringLiteral("Período Actual: 01/01/2009 - 31/01/2009"));
    // Loading the form raises the worksheet-open flag, which closing later clears or keeps (see
    // closingKeepsTheFlagWhileAWorksheetIsOpen).
    QVERIFY(Biblio::gPlanillaAbierta);
    QCOMPARE(QApplication::focusWidget(), f.cmbContrib);
    QCOMPARE(f.Stat->panel(3).text(), QStringLiteral("Seleccione su nit(Persona que declara)..."));
    load(f, QStringLiteral("12345679"));
    QCOMPARE(employers(f), QStringLiteral("Ana López|Empresa S.A.|76543218|Otra S.A.|1000064K|Tercera|76543218"));
    // casilla20 is 150000+25000+30000+12000 = 217000. casilla27 adds 4800+1200+3500+0+1000 and
    // casilla21's 36000, which gives 46500. casilla28 is 217000-46500 = 170500. casilla39 is
    // 30850-2500-300-15000 = 13050.
    QCOMPARE(amounts(f), QStringLiteral("150000|25000|30000|12000|4800|1200|3500|0|1000|2500|300|15000|=|"
                                        "217000|46500|170500|30850|13050"));
    QCOMPARE(f.casilla21->Text(), QStringLiteral("36000"));
    // The expected casilla33 equals 15% of the first 65000 (9750) plus TasaISR, 0.20, on the
    // 105500 above it: 9750+21100 = 30850.
    QCOMPARE(f.TasaISR, 0.20);
    QCOMPARE(QApplication::focusWidget(), f.casilla16);
    QCOMPARE(f.Stat->panel(3).text(), QString());
    // The boxes show their display format while they do not have the focus.
    QCOMPARE(f.casilla17->text(), QStringLiteral("25,000.00"));
}

void TestFrmIsr::loadClearsThePreviousTaxpayer()
{
    Fixture fx;
    // A return with a NULL second employer, for a tax id outside the catalogue. It is loaded at
    // the end of the test, right after a full return.
    fx.db.exec(QStringLiteral("INSERT INTO ISR (Nit, Cas16, NomPat2) VALUES ('76543218', '50000', NULL);"));
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("12345679"));
    // No stored return: nothing of Ana's stays.
    load(f, QStringLiteral("1000064K"));
    // Without a stored return, casilla21 still gets 36000 and casilla28 goes to -36000. casilla33
    // and casilla39 stay 0, so a negative base yields no tax.
    QCOMPARE(employers(f), QStringLiteral("Juan Pérez||||||"));
    QCOMPARE(amounts(f), kZeros + QStringLiteral("0|36000|-36000|0|0"));
    // Not in the catalogue, with a stored return: the name and first employer are not Juan's.
    load(f, QStringLiteral("22222227"));
    QCOMPARE(employers(f), QStringLiteral("||||||"));
    // The base is 101000-36000 = 65000, all of it within the first 65000, so 15% gives 9750. With
    // no credits, casilla39 equals casilla33.
    QCOMPARE(amounts(f), QStringLiteral("101000|0|0|0|0|0|0|0|0|0|0|0|=|101000|36000|65000|9750|9750"));
    // A return whose columns have no value reads them as empty boxes.
    load(f, QStringLiteral("12345679"));
    // The full return loaded just before proves that NULL columns replace the previous values.
    // Those columns then compute as 0, and casilla33 is 15% of 50000-36000 = 14000, that is 2100.
    load(f, QStringLiteral("76543218"));
    QCOMPARE(employers(f), QStringLiteral("||||||"));
    QCOMPARE(amounts(f), QStringLiteral("50000|0|0|0|0|0|0|0|0|0|0|0|=|50000|36000|14000|2100|2100"));
    // nitCargado() is the tax id the form last loaded; the save tests compare the combo text
    // against it.
    QCOMPARE(f.nitCargado(), QStringLiteral("76543218"));
}

void TestFrmIsr::loadRefusesBlankOrInvalidNit_data()
{
    QTest::addColumn<QString>("nit");
    QTest::addColumn<QString>("message");
    // A text of spaces only counts as missing. 12345678 is refused as invalid, while 12345679
    // loads.
    QTest::newRow("blank") << "  " << kNitMissing;
    QTest::newRow("wrong check digit") << "12345678" << kNitInvalid;
}

void TestFrmIsr::loadRefusesBlankOrInvalidNit()
{
    QFETCH(QString, nit);
    QFETCH(QString, message);
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("12345679"));
    // The answer is queued before the load, because the refusal box appears during it.
    dialogs.expectMsgBox(message, ui::vbOK);
    load(f, nit);
    QCOMPARE(messages(dialogs), QStringList{info(message)});
    QCOMPARE(QApplication::focusWidget(), f.cmbContrib);
    QCOMPARE(f.txtNombre->text(), QStringLiteral("Ana López"));
    // The refusal keeps the focus in the combo and the earlier taxpayer loaded.
    QCOMPARE(f.nitCargado(), QStringLiteral("12345679"));
}

void TestFrmIsr::clearKeepsLine18AndTaxpayer()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("12345679"));
    // Limpiar empties the employers and every box except casilla39, which keeps 13050 until the
    // next computation. The taxpayer's name and the combo's tax id stay.
    f.cmdLimpiar->click();
    QCOMPARE(employers(f), QStringLiteral("Ana López||||||"));
    QCOMPARE(amounts(f), QStringLiteral("||||||||||||=|||||13050"));
    QCOMPARE(f.casilla21->Text(), QString());
    QCOMPARE(f.cmbContrib->Text(), QStringLiteral("12345679"));
    // CalculaISR fills the empty boxes with 0 and recomputes, so casilla39 drops to 0 and
    // casilla21 comes back as 36000.
    QVERIFY(f.CalculaISR());
    QCOMPARE(amounts(f), kZeros + QStringLiteral("0|36000|-36000|0|0"));
    QCOMPARE(f.casilla21->Text(), QStringLiteral("36000"));
}

void TestFrmIsr::chainWithKey_data()
{
    QTest::addColumn<int>("key");
    // Both keys must walk the same chain; the steps below run once for each key.
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Tab") << int(Qt::Key_Tab);
}

void TestFrmIsr::chainWithKey()
{
    QFETCH(int, key);
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("1000064K"));
    // Every field of the chain, what is typed into it and where the key takes the focus.
    const struct {
        QWidget* field;
        const char* text;
        QWidget* next;
    } steps[] = {
        {f.casilla16, "150000", f.casilla17}, {f.casilla17, "25000.50", f.txtNomPat2},
        {f.txtNomPat2, "Otra S.A.", f.txtNitPat2}, {f.txtNitPat2, "0076543218", f.casilla18},
        {f.casilla18, "30000", f.txtNomPat3}, {f.txtNomPat3, "Tercera", f.txtNitPat3},
        {f.txtNitPat3, "1000064k", f.casilla19}, {f.casilla19, "12000", f.casilla22},
        {f.casilla22, "4800", f.casilla23}, {f.casilla23, "1200", f.casilla24},
        {f.casilla24, "3500.25", f.casilla25}, {f.casilla25, "0", f.casilla26},
        {f.casilla26, "1000", f.casilla34}, {f.casilla34, "2500", f.casilla36},
        {f.casilla36, "300", f.casilla38}, {f.casilla38, "15000", f.cmdGrabar},
    };
    // Along the chain, txtNitPat2 takes 0076543218 and must lose its zeros, and txtNitPat3 takes a
    // lower-case k. After casilla19 the focus skips the computed boxes to casilla22, after
    // casilla26 it jumps to casilla34, and the chain ends on cmdGrabar.
    for (const auto& step : steps) {
        QCOMPARE(QApplication::focusWidget(), step.field);
        // Every field of the chain, the names and tax ids included, is a MaskedBox, so the cast
        // holds.
        auto* box = static_cast<ui::MaskedBox*>(step.field);
        // Selecting all makes the typing replace what the box held: for example, the 0 shown after
        // loading a taxpayer without a return.
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(step.text));
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), step.next);
    }
    // A chain of valid entries shows no message at all.
    QCOMPARE(dialogs.calls().size(), 0);
    // Leading zeros are gone; the totals followed the typing.
    QCOMPARE(employers(f), QStringLiteral("Juan Pérez|||Otra S.A.|76543218|Tercera|1000064k"));
    // The decimals carry into the totals: 217000.5 from 25000.50, and 46500.25 from 3500.25.
    // casilla28 is 170500.25, and casilla33 = 9750 + 0.20 × 105500.25 = 30850.05.
    QCOMPARE(amounts(f), QStringLiteral("150000|25000.50|30000|12000|4800|1200|3500.25|0|1000|2500|300|15000|=|"
                                        "217000.5|46500.25|170500.25|30850.05|13050.05"));
    // Enter on the save button, where the chain ends, stores the return.
    QTest::keyClick(f.cmdGrabar, Qt::Key_Return);
    QCOMPARE(dialogs.calls().size(), 0);
    // After the save, the focus goes back to the tax-id combo for the next taxpayer.
    QCOMPARE(QApplication::focusWidget(), f.cmbContrib);
    // The new row sorts first. Its Nit is stored as 1000064K, while txtNitPat3 keeps the
    // lower-case k as typed.
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("1000064K|150000|25000.50|Otra S.A.|76543218|30000|Tercera|1000064k|"
                                                    "12000|4800|1200|3500.25|0|1000|2500|300|15000"),
                                     kAnaRow, kOtherRow}));
}

void TestFrmIsr::emptyEmployerNameJumpsToLine7()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("1000064K"));
    QTest::keyClick(f.casilla16, Qt::Key_Return);
    QTest::keyClick(f.casilla17, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.txtNomPat2);
    QTest::keyClick(f.txtNomPat2, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f.casilla22);
    // Clicking into a skipped line also lands in line 7.
    for (QWidget* skipped : std::initializer_list<QWidget*>{f.txtNitPat2, f.casilla18, f.txtNitPat3, f.casilla19}) {
        QTest::mouseClick(skipped, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), f.casilla22);
    }
    // After clearing, lines 4 and 7 are empty: entering line 8 sends the user to line 7, which
    // sends them to line 4, which is skipped; line 7 then lets them in (the skipped lines count 0).
    f.cmdLimpiar->click();
    // Two refusals are queued, one for each empty box checked on the way described above.
    dialogs.expectMsgBox(kAmount, ui::vbOK).expectMsgBox(kAmount, ui::vbOK);
    QTest::mouseClick(f.casilla23, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.casilla22);
    QCOMPARE(f.casilla19->Text(), QStringLiteral("0"));
    QCOMPARE(dialogs.pending(), 0);
}

void TestFrmIsr::entryChecks_data()
{
    // Texts to set ("field=text;..."), the field entered (by a mouse click) or confirmed (by
    // Enter), the messages shown, where the focus ends and the texts afterwards.
    QTest::addColumn<QString>("setup");
    // Each field is found by its object name, so these strings must match the form's object names
    // exactly.
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("after");

    // A negative amount is refused on Enter but keeps its text, unlike a text that is no number.
    QTest::newRow("negative amount, Enter: back, text stays")
        << "casilla16=-5" << "casilla16" << true << QStringList{plain(kAmount)} << "casilla16" << "casilla16=-5";
    QTest::newRow("negative line 3, Enter: stays") << "txtNomPat2=Otra;txtNitPat2=76543218;casilla18=-1"
                                                   << "casilla18" << true << QStringList{plain(kAmount)} << "casilla18"
                                                   << "casilla18=-1";
    QTest::newRow("negative line 17, Enter: stays") << "casilla38=-1" << "casilla38" << true << QStringList{plain(kAmount)}
                                                    << "casilla38" << "casilla38=-1";
    // Enter lets 12abc through. Entering casilla17 then checks the box before it, refuses it,
    // empties it and sends the focus back.
    QTest::newRow("12abc passes Enter, emptied on the next field")
        << "casilla16=12abc" << "casilla16" << true << QStringList{plain(kAmount)} << "casilla16" << "casilla16=";
    // The refused box gets the focus, whose own entering check recomputes: the emptied box shows 0.
    QTest::newRow("entering checks the box before it in the chain, not the one left")
        << "casilla25=x" << "casilla26" << false << QStringList{plain(kAmount)} << "casilla25" << "casilla25=0";
    // A name box refuses a text that reads as a number and empties it, whether the number is whole
    // or decimal.
    QTest::newRow("numeric employer name") << "txtNomPat2=123" << "txtNitPat2" << false << QStringList{plain(kName)}
                                           << "txtNomPat2" << "txtNomPat2=";
    QTest::newRow("numeric line-4 name") << "txtNomPat3=4.5" << "txtNitPat3" << false << QStringList{plain(kName)}
                                         << "txtNomPat3" << "txtNomPat3=";
    // 00000076543218X has 15 characters. The 15th is dropped and kTooLong4 is shown. The remaining
    // 14 lose their leading zeros to 76543218, and the focus still moves on to casilla18.
    QTest::newRow("15 characters, Enter: last one dropped, then checked")
        << "txtNomPat2=Otra;txtNitPat2=00000076543218X" << "txtNitPat2" << true << QStringList{plain(kTooLong4)}
        << "casilla18" << "txtNitPat2=76543218";
    // Blank and invalid tax ids keep their text and the focus on Enter; they are reported with the
    // catalogue's messages.
    QTest::newRow("blank tax id, Enter") << "txtNomPat3=Otra;txtNitPat3=  " << "txtNitPat3" << true
                                         << QStringList{info(kNitMissing)} << "txtNitPat3" << "txtNitPat3=  ";
    QTest::newRow("wrong tax id, Enter") << "txtNomPat2=Otra;txtNitPat2=12345678" << "txtNitPat2" << true
                                         << QStringList{info(kNitInvalid)} << "txtNitPat2" << "txtNitPat2=12345678";
    QTest::newRow("entering line 3 with an empty tax id")
        << "txtNomPat2=Otra" << "casilla18" << false << QStringList{info(kNitMissing), info(kNitInvalid)} << "txtNitPat2"
        << "txtNitPat2=";
    // The too-long box comes first. The tax id is then emptied, which draws the same two messages
    // as an empty one.
    QTest::newRow("entering line 3 with a long tax id: three messages")
        << "txtNomPat2=Otra;txtNitPat2=123456789012345" << "casilla18" << false
        << QStringList{plain(kTooLong3), info(kNitMissing), info(kNitInvalid)} << "txtNitPat2" << "txtNitPat2=";
    QTest::newRow("entering line 4 with a long tax id")
        << "txtNomPat3=Otra;txtNitPat3=123456789012345" << "casilla19" << false
        << QStringList{plain(kTooLong4), info(kNitMissing), info(kNitInvalid)} << "txtNitPat3" << "txtNitPat3=";
    QTest::newRow("entering line 4 removes leading zeros") << "txtNomPat3=Otra;txtNitPat3=0076543218" << "casilla19"
                                                           << false << QStringList{} << "casilla19"
                                                           << "txtNitPat3=76543218";
    // The click that gives the button the focus saves nothing then.
    QTest::newRow("save button: line 17 checked, then every box")
        << "casilla23=abc" << "cmdGrabar" << false << QStringList{plain(kAmount)} << "casilla23" << "casilla23=0";
    // ValidaCantidades runs before the computation that fills empty boxes with "0".
    QTest::newRow("save button: an empty line 1 is reported") << "casilla16=" << "cmdGrabar" << false
                                                               << QStringList{plain(kAmount)} << "casilla16"
                                                               << "casilla16=0";
    // 1E400 lies beyond a double and is refused like letters. The box ends as 0 because the focus
    // comes back to it and the entering check recomputes.
    QTest::newRow("1E400 is no amount") << "casilla26=1E400" << "casilla34" << false << QStringList{plain(kAmount)}
                                        << "casilla26" << "casilla26=0";
    // Grouped by thousands, 1,500 counts as 1500 in casilla20.
    QTest::newRow("1,500 is an amount") << "casilla16=1,500" << "casilla17" << false << QStringList{} << "casilla17"
                                        << "casilla16=1,500;casilla20=1500";
    // Texts the box would show as a number the computation does not count.
    QTest::newRow("(5) is no amount") << "casilla16=(5)" << "casilla17" << false << QStringList{plain(kAmount)}
                                      << "casilla16" << "casilla16=";
    // Q100 becomes 0, so casilla27 holds only casilla21's 36000.
    QTest::newRow("Q100 is no amount") << "casilla22=Q100" << "casilla23" << false << QStringList{plain(kAmount)}
                                       << "casilla22" << "casilla22=0;casilla27=36000";
}

void TestFrmIsr::entryChecks()
{
    QFETCH(QString, setup);
    QFETCH(QString, field);
    QFETCH(bool, enter);
    QFETCH(QStringList, shown);
    QFETCH(QString, focus);
    QFETCH(QString, after);
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("1000064K"));
    // The setup writes each named box directly with setText, before any key or click, so no
    // message comes from it.
    for (const QString& part : setup.split(QLatin1Char(';'))) {
        const QString name = part.section(QLatin1Char('='), 0, 0);
        f.findChild<ui::MaskedBox*>(name)->setText(part.section(QLatin1Char('='), 1));
    }
    // One OK answer is queued for each expected message; messages() then returns the recorded
    // boxes in order for the comparison.
    for (int i = 0; i < shown.size(); ++i)
        dialogs.expectMsgBox(ui::vbOK);
    auto* target = f.findChild<QWidget*>(field);
    // Enter needs the focus placed first; a mouse click is what fires the entering check of the
    // clicked field.
    if (enter) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QCOMPARE(messages(dialogs), shown);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    for (const QString& part : after.split(QLatin1Char(';'))) {
        const QString name = part.section(QLatin1Char('='), 0, 0);
        QCOMPARE(f.findChild<ui::MaskedBox*>(name)->Text(), part.section(QLatin1Char('='), 1));
    }
    // No row saves anything, not even the save-button rows, so the table keeps its two seeded
    // rows.
    QCOMPARE(fx.rows(), (QStringList{kAnaRow, kOtherRow}));
}

void TestFrmIsr::saveCreatesThenOverwrites()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    // Loaded as 1000064k; the stored Nit below is 1000064K.
    load(f, QStringLiteral("1000064k"));
    f.casilla16->setText(QStringLiteral("120000"));
    f.txtNomPat2->setText(QStringLiteral("Otra S.A."));
    f.txtNitPat2->setText(QStringLiteral("76543218"));
    f.cmdGrabar->click();
    // A valid save shows no message.
    QCOMPARE(dialogs.calls().size(), 0);
    // "Grabar" stays until the next field writes its prompt: the tax-id box, where the save ends.
    QCOMPARE(QApplication::focusWidget(), f.cmbContrib);
    QCOMPARE(f.Stat->panel(3).text(), QStringLiteral("Seleccione su nit(Persona que declara)..."));
    // Empty typed boxes are stored as 0, while the third employer's name and tax id are stored
    // empty.
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("1000064K|120000|0|Otra S.A.|76543218|0|||0|0|0|0|0|0|0|0|0"),
                                     kAnaRow, kOtherRow}));
    // Again, under the tax id as shown: the one row is overwritten.
    f.casilla17->setText(QStringLiteral("5000"));
    // The second save updates the row written by the first: the table still holds three rows.
    f.cmdGrabar->click();
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("1000064K|120000|5000|Otra S.A.|76543218|0|||0|0|0|0|0|0|0|0|0"),
                                     kAnaRow, kOtherRow}));
    // The busy pointer is back to its normal value after the save.
    QCOMPARE(f.mousePointer(), 0);
    // And it loads back.
    load(f, QStringLiteral("12345679"));
    // Loading another taxpayer in between makes this reload come from the table, not from what the
    // boxes still held.
    load(f, QStringLiteral("1000064K"));
    QCOMPARE(f.casilla17->Text(), QStringLiteral("5000"));
    QCOMPARE(f.txtNomPat2->Text(), QStringLiteral("Otra S.A."));
}

void TestFrmIsr::saveRefusesAnotherOrNoTaxId_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("typed");
    // In each case the combo text differs from nitCargado() or one of them is empty, so the save
    // has no tax id to store under.
    QTest::newRow("another tax id typed without Enter") << "1000064K" << "12345679";
    QTest::newRow("blank box") << "1000064K" << "";
    QTest::newRow("nothing loaded") << "" << "12345679";
}

void TestFrmIsr::saveRefusesAnotherOrNoTaxId()
{
    QFETCH(QString, loaded);
    QFETCH(QString, typed);
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    if (!loaded.isEmpty())
        load(f, loaded);
    // Every typed box holds 1, so only the tax-id check can stop the save.
    for (int n : income_tax::kCasillasDigitadas)
        f.casilla(n)->setText(QStringLiteral("1"));
    // The false argument leaves the id in the combo without confirming it, so nothing is loaded
    // from it.
    typeNitInto(f.cmbContrib, typed, false);
    dialogs.expectMsgBox(kNitMissing, ui::vbOK);
    f.cmdGrabar->click();
    QCOMPARE(messages(dialogs), QStringList{info(kNitMissing)});
    QCOMPARE(QApplication::focusWidget(), f.cmbContrib);
    QCOMPARE(fx.rows(), (QStringList{kAnaRow, kOtherRow}));
}

void TestFrmIsr::saveStopsAtARefusedAmount_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << 22 << "abc";
    QTest::newRow("beyond a double") << 16 << "1E400";
    // 12,5 is refused while 1,500 is accepted elsewhere: the comma must group three digits.
    QTest::newRow("badly grouped") << 38 << "12,5";
    QTest::newRow("in parentheses") << 17 << "(5)";
    QTest::newRow("currency symbol") << 34 << "Q100";
}

void TestFrmIsr::saveStopsAtARefusedAmount()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("12345679"));
    f.casilla(box)->setText(text);
    dialogs.expectMsgBox(kAmount, ui::vbOK);
    // Calling the handler directly skips the focus move to the button, and with it the check made
    // on entering the button; only the save's own check runs.
    f.cmdGrabar_Click();
    QCOMPARE(messages(dialogs), QStringList{plain(kAmount)});
    // The refused box is emptied and stays empty: nothing recomputes it to 0 on this path.
    QCOMPARE(f.casilla(box)->Text(), QString());
    QCOMPARE(fx.rows(), (QStringList{kAnaRow, kOtherRow}));
}

void TestFrmIsr::lockedSaveAsksToRetry_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << int(ui::vbYes);
    QTest::newRow("No") << int(ui::vbNo);
}

void TestFrmIsr::lockedSaveAsksToRetry()
{
    QFETCH(int, answer);
    Fixture fx;
    // This dialog script accepts an onMsgBox callback, which is used below.
    Dialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("1000064K"));
    f.casilla16->setText(QStringLiteral("7"));
    // Another connection holds a lock on the database, so the form's write waits out the lock
    // timeout set in Fixture and fails.
    OtherSessionLock lock(fx.db.path());
    QVERIFY(lock.locked());
    int pointerAtQuestion = -1;
    dialogs.expectMsgBox(kLockedSave, answer);
    // Runs while the question is up. It records the pointer and releases the lock, so a retry
    // after Yes can write.
    dialogs.onMsgBox = [&](const QString&) {
        pointerAtQuestion = f.mousePointer();
        lock.release();
    };
    f.cmdGrabar->click();
    QCOMPARE(messages(dialogs),
             QStringList{QStringLiteral("%1 | %2 |  ZAL").arg(kLockedSave).arg(ui::vbYesNo | ui::vbInformation)});
    // The busy pointer is reset before the question appears.
    QCOMPARE(pointerAtQuestion, 0);
    // Whichever answer is given, no edit is left pending on the form's recordset.
    QCOMPARE(f.dtISR->Recordset().editMode(), db::EditMode::None);
    QStringList expected{kAnaRow, kOtherRow};
    if (answer == ui::vbYes)
        expected.prepend(QStringLiteral("1000064K|7|0|||0|||0|0|0|0|0|0|0|0|0"));
    QCOMPARE(fx.rows(), expected);
    // The typed amount survives either answer.
    QCOMPARE(f.casilla16->Text(), QStringLiteral("7"));
}

void TestFrmIsr::otherErrorIsASystemError()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    // The trigger aborts every UPDATE on ISR. 12345679 already has a row, so its save is an update
    // and fails with an error other than a lock.
    fx.db.exec(QStringLiteral("CREATE TRIGGER refuse_isr BEFORE UPDATE ON ISR BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    load(f, QStringLiteral("12345679"));
    dialogs.expectMsgBox(ui::vbOK);
    f.cmdGrabar->click();
    QCOMPARE(dialogs.calls().size(), 1);
    const auto& call = dialogs.calls().first();
    // The prompt starts with " Error de sistema " and contains a carriage return. It has OK only
    // and no title.
    QVERIFY2(call.prompt.startsWith(QStringLiteral(" Error de sistema ")), qPrintable(call.prompt));
    QVERIFY(call.prompt.contains(QChar(13)));
    QCOMPARE(call.style, ui::vbOKOnly);
    QCOMPARE(call.title, QString());
    QCOMPARE(f.dtISR->Recordset().editMode(), db::EditMode::None);
    // After the error, the form clears the pending edit, returns the focus to the combo and resets
    // the pointer, and the table is unchanged.
    QCOMPARE(QApplication::focusWidget(), f.cmbContrib);
    QCOMPARE(f.mousePointer(), 0);
    QCOMPARE(fx.rows(), (QStringList{kAnaRow, kOtherRow}));
}

void TestFrmIsr::shortWindowKeepsTheFormInRoomAndScrollsToTheFocus()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    MDIMenu menu;
    menu.setWindowState(Qt::WindowNoState);   // not maximized, as a small screen would have it
    menu.resize(1024, 600);   // the main window's share of a 1280×800 screen, or less
    menu.show();
    QVERIFY(QTest::qWaitForWindowActive(&menu));
    // The menu action opens the form in an MDI sub-window, and findForm locates it.
    menu.ISR->trigger();
    frmISR* f = MDIMenu::findForm<frmISR>();
    QVERIFY(f && f->subWindow());
    // The form opens inside the free room: its buttons and status bar are not cut off below.
    const QRect room = menu.mdiArea->viewport()->rect();
    // The sub-window's whole geometry must lie within the MDI viewport.
    QVERIFY2(room.contains(f->subWindow()->geometry()),
             qPrintable(QStringLiteral("%1×%2 in %3×%4").arg(f->subWindow()->width()).arg(f->subWindow()->height())
                            .arg(room.width()).arg(room.height())));
    // cmdGrabar, mapped into the sub-window's coordinates, must lie inside it as well.
    QVERIFY(f->subWindow()->rect().contains(f->cmdGrabar->geometry().translated(f->mapTo(f->subWindow(), QPoint()))));
    auto* lines = f->findChild<QScrollArea*>(QStringLiteral("scrollLines"));
    QVERIFY(lines);
    // The lines scroll up and down only: none is cut at the right.
    QVERIFY2(lines->widget()->width() <= lines->viewport()->width(),
             qPrintable(QStringLiteral("%1 in %2").arg(lines->widget()->width()).arg(lines->viewport()->width())));
    QVERIFY(lines->verticalScrollBar()->maximum() > 0);   // the lines are taller than the room
    // A box counts as shown when its whole rectangle, mapped into the scroll viewport, fits within
    // that viewport.
    const auto shown = [lines](QWidget* box) {
        const QRect at(box->mapTo(lines->viewport(), QPoint()), box->size());
        return lines->viewport()->rect().contains(at);
    };
    // Loading a full return fills every box, including the long employer names checked next.
    load(*f, QStringLiteral("12345679"));   // a full return: every box may take the focus
    // Names longer than their box show their start.
    for (QLineEdit* name : std::initializer_list<QLineEdit*>{f->txtNombre, f->txtNomPat1, f->txtNomPat2})
        QVERIFY2(!name->text().isEmpty() && name->cursorPosition() == 0, qPrintable(name->objectName()));
    // A box that takes the focus, however it came, is scrolled into view.
    for (QWidget* box : std::initializer_list<QWidget*>{f->casilla38, f->casilla16, f->casilla26}) {
        // The boxes are the last, the first and a middle one of the chain, so the view must scroll
        // both ways.
        box->setFocus();
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY2(shown(box), qPrintable(box->objectName()));
    }
    // Closing through cmdSalir unloads the form before the menu goes out of scope.
    f->cmdSalir->click();
}

void TestFrmIsr::openedAgainKeepsItsSize()
{
    // The return is taller than a small main window; opened a second time it must come back
    // at its own size (the main window scrolls), not squeezed into the client area.
    Fixture fx;
    // The main window is 1000 by 600 here, smaller than the form's full height.
    support::ScriptedDialogs dialogs;
    MDIMenu menu;
    menu.resize(1000, 600);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.ISR->trigger();
    frmISR* f = MDIMenu::findForm<frmISR>();
    QVERIFY(f && f->isLoaded());
    // The first opening's size is the reference, and it already holds at least the minimum size
    // hint.
    const QSize first = f->size();
    QVERIFY(first.height() >= f->minimumSizeHint().height());
    f->cmdSalir->click();
    QVERIFY(!f->isLoaded());
    menu.ISR->trigger();
    f = MDIMenu::findForm<frmISR>();
    QVERIFY(f->isLoaded());
    // Reopened after Salir, the form must come back at exactly that size.
    QCOMPARE(f->size(), first);
}

// The form is destroyed with the focus in one of its boxes, inside a main window: on the way out
// its base hands the form's window back to the main window, and the focus moves on to the window
// that held the form. That focus change reaches the application while the form's base is being
// destroyed, when nothing of the form's own may run any more: its scroll-to-focus handler is cut
// off by then (a focus change to one of its boxes scrolls nothing).
void TestFrmIsr::destroyedWhileTheFocusMovesOn()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    // Clears the global main MDI area on every exit, failed checks included, so no later test
    // reaches an area that no longer exists.
    struct MainArea {
        ~MainArea() { ui::setMainMdiArea(nullptr); }
    } restoreArea;
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1000, 700);
    ui::setMainMdiArea(area);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    area->addSubWindow(new QLineEdit)->show();
    auto f = std::make_unique<frmISR>();
    f->Show();
    QWidget* window = f->subWindow();
    QVERIFY(window);
    window->resize(window->width(), 300);   // too short for the lines: they scroll
    load(*f, QStringLiteral("12345679"));
    auto* lines = f->findChild<QScrollArea*>(QStringLiteral("scrollLines"));
    QVERIFY(lines);
    QScrollBar* bar = lines->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QWidget* lastBox = f->casilla38;
    f->casilla16->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->casilla16));
    bar->setValue(0);

    QList<QWidget*> focused;
    // Stays -1 until the focus reaches the form's window; then it holds the scroll value read
    // right after the simulated focus change.
    int scrolled = -1;
    const auto watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
        focused << now;
        // On the first move to the form's window, a focus change into the last box is emitted by
        // hand. If the form's scroll handler still ran, it would scroll down, and the value would
        // no longer be 0.
        if (now == window && scrolled < 0) {
            // The form's base is being destroyed; its boxes are still there.
            emit qApp->focusChanged(nullptr, lastBox);
            scrolled = bar->value();
        }
    });
    // Destroys the form now, with the watcher connected.
    f.reset();
    // The lambda captures locals by reference, so it is disconnected before any later focus change
    // could run it.
    disconnect(watch);
    QVERIFY2(focused.contains(window), "the focus did not move on while the form went");
    QCOMPARE(scrolled, 0);
}

void TestFrmIsr::menuOpensOnceAndClosingUnlocks()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    MDIMenu menu;
    menu.show();
    menu.ISR->trigger();
    // A second trigger must reuse the open form, leaving one sub-window.
    menu.ISR->trigger();
    frmISR* f = MDIMenu::findForm<frmISR>();
    QVERIFY(f && f->isLoaded());
    QCOMPARE(menu.mdiArea->subWindowList().size(), 1);
    // These three menu entries stay disabled while the form is open; closing it enables them
    // again.
    QVERIFY(!menu.mn00301->isEnabled());
    QVERIFY(!menu.mn00104->isEnabled());
    QVERIFY(!menu.mn00203->isEnabled());
    QVERIFY(Biblio::gPlanillaAbierta);
    f->cmbContrib->setText(QStringLiteral("12345679"));
    // KeyPress takes the key code by reference. 13 is the carriage-return code that Enter
    // produces, and it loads the typed taxpayer.
    int enter = 13;
    f->cmbContrib_KeyPress(enter);
    QCOMPARE(f->txtNombre->text(), QStringLiteral("Ana López"));
    f->cmdSalir->click();
    QVERIFY(!f->isLoaded());
    QVERIFY(menu.mn00301->isEnabled());
    QVERIFY(menu.mn00104->isEnabled());
    QVERIFY(menu.mn00203->isEnabled());
    // With no worksheet open, closing clears the flag.
    QVERIFY(!Biblio::gPlanillaAbierta);
    // Opened again, it starts empty.
    menu.ISR->trigger();
    // Reopened, the form holds nothing from the previous session: no tax id, names or amounts.
    f = MDIMenu::findForm<frmISR>();
    QVERIFY(f->isLoaded());
    QCOMPARE(f->cmbContrib->Text(), QString());
    QCOMPARE(employers(*f), QStringLiteral("||||||"));
    QCOMPARE(f->nitCargado(), QString());
    QCOMPARE(f->casilla16->Text(), QString());
    QCOMPARE(f->casilla39->Text(), QString());
    // Unload returns true when the menu closes.
    QVERIFY(menu.Unload());
}

void TestFrmIsr::closingKeepsTheFlagWhileAWorksheetIsOpen_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("flag");
    // A loaded form with any of these object names keeps the flag raised when the return closes; a
    // catalogue does not.
    QTest::newRow("entry form") << "frmPlanillas" << true;
    QTest::newRow("print form") << "frmReportes" << true;
    QTest::newRow("older entry form") << "frmIngresos" << true;
    QTest::newRow("older entry form with print panel") << "frmImpRep" << true;
    QTest::newRow("a catalogue") << "frmProveedor" << false;
}

void TestFrmIsr::closingKeepsTheFlagWhileAWorksheetIsOpen()
{
    QFETCH(QString, other);
    QFETCH(bool, flag);
    Fixture fx;
    support::ScriptedDialogs dialogs;
    ui::Form worksheet;
    worksheet.setObjectName(other);
    // A bare form needs only the object name and a Load for the closing check to count it.
    worksheet.Load();
    frmISR f;
    QVERIFY(open(f));
    QVERIFY(Biblio::gPlanillaAbierta);
    f.cmdSalir->click();
    QCOMPARE(Biblio::gPlanillaAbierta, flag);
}

void TestFrmIsr::activationRefreshesListAndTakesPendingSupplier()
{
    Fixture fx;
    support::ScriptedDialogs dialogs;
    frmISR f;
    QVERIFY(open(f));
    Biblio::gNitProveedor = QStringLiteral("111");
    // With gProveedorNuevo false, activation leaves gNitProveedor as it is. Set to true, the next
    // activation clears both.
    Biblio::gProveedorNuevo = false;
    // The new taxpayer is added after the form opened, so only the activation below can bring it
    // into the combo list.
    fx.db.exec(QStringLiteral("INSERT INTO Contribuyentes (Nit, Nombre) VALUES ('22222227', 'Nueva');"));
    f.Form_Activate();
    // A supplier that is not yet saved stays pending; a saved one is taken.
    QCOMPARE(Biblio::gNitProveedor, QStringLiteral("111"));
    Biblio::gProveedorNuevo = true;
    f.Form_Activate();
    QCOMPARE(Biblio::gNitProveedor, QString());
    QVERIFY(!Biblio::gProveedorNuevo);
    // The activation also reloaded the combo list, which now includes the taxpayer added after
    // opening.
    QVERIFY(f.cmbContrib->findText(QStringLiteral("22222227")) >= 0);
    // A pick in the list loads the taxpayer as Enter does.
    f.cmbContrib->setText(QStringLiteral("22222227"));
    // listPicked is the signal the combo sends on a pick from its list.
    emit f.cmbContrib->listPicked();
    QCOMPARE(f.txtNombre->text(), QStringLiteral("Nueva"));
    QCOMPARE(f.casilla16->Text(), QStringLiteral("101000"));
    QCOMPARE(f.nitCargado(), QStringLiteral("22222227"));
}

namespace {

// The templates of the program's application folder, for the prints.
struct Templates {
    // ZAL_SOURCE_DIR names the source tree, and its resources folder holds the report templates
    // that ReportFileName points to.
    Templates() { sys::setAppPath(QDir(qEnvironmentVariable("ZAL_SOURCE_DIR")).filePath(QStringLiteral("resources"))); }
    // Resets the application path to empty when the test ends.
    ~Templates() { sys::setAppPath(QString()); }
};

} // namespace

void TestFrmIsr::printSetsEverySlotInOrder()
{
    Fixture fx;
    Templates templates;
    // Three headers; only the third pairs contributor 1 with period 3, the default period, and the
    // selection formula names it as 3.
    fx.db.exec(QStringLiteral("INSERT INTO Planilla_Enc (Contribuyente, Periodo) VALUES (2, 3), (1, 4), (1, 3);"));
    support::ScriptedDialogs dialogs;
    support::RecordingPresenter shown;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("12345679"));
    // An apostrophe and an ampersand: the formula line below shows the name between quotes exactly
    // as typed.
    f.txtNomPat2->setText(QStringLiteral("O'Brien & Hijos"));
    f.cmdImprime->click();
    // The same folder that Templates set; the report file name is built under it with a backslash.
    const QString resources = QDir(qEnvironmentVariable("ZAL_SOURCE_DIR")).filePath(QStringLiteral("resources"));
    // The whole log is compared in order. It holds the amounts with thousands separators and two
    // decimals, then the tax id and name, the employers, the period, and the report settings, and
    // both data files name the test database.
    const QStringList expected{
        "DiscardSavedData=True",
        "Formulas(1)=casilla16 = '150,000.00'",
        "Formulas(2)=casilla17 = '25,000.00'",
        "Formulas(29)=NIT = '12345679'",
        "Formulas(30)=NOMBRE = 'Ana López'",
        "Formulas(25)=NomPat2 = 'O'Brien & Hijos'",
        "Formulas(26)=NitPat2 = '1000064K'",
        "Formulas(27)=NomPat3 = 'Tercera'",
        "Formulas(28)=NitPat3 = '76543218'",
        "Formulas(31)=PeriodoDel = '01/01/2009'",
        "Formulas(32)=PeriodoAl = '31/01/2009'",
        "Formulas(3)=casilla18 = '30,000.00'",
        "Formulas(4)=casilla19 = '12,000.00'",
        "Formulas(5)=casilla20 = '217,000.00'",
        "Formulas(6)=casilla21 = '36,000.00'",
        "Formulas(7)=casilla22 = '4,800.00'",
        "Formulas(8)=casilla23 = '1,200.00'",
        "Formulas(9)=casilla24 = '3,500.00'",
        "Formulas(10)=casilla25 = '0.00'",
        "Formulas(11)=casilla26 = '1,000.00'",
        "Formulas(12)=casilla27 = '46,500.00'",
        "Formulas(13)=casilla28 = '170,500.00'",
        "Formulas(18)=casilla33 = '30,850.00'",
        "Formulas(19)=casilla34 = '2,500.00'",
        "Formulas(21)=casilla36 = '300.00'",
        "Formulas(23)=casilla38 = '15,000.00'",
        "Formulas(24)=casilla39 = '13,050.00'",
        "ReportFileName=" + resources + "\\rep005.rpt",
        "DataFiles(0)=" + fx.db.path(),
        "DataFiles(1)=" + fx.db.path(),
        "Connect=;PWD=MIRVOSK",
        "SelectionFormula={Planilla_Enc.No} = 3",
        "WindowTitle= Planilla Periodo: 01/01/2009 Al: 31/01/2009 De: Ana López",
        "WindowState=2",
        "Action=0",
    };
    QCOMPARE(f.rptImprime->logLines(), expected);
    // One preview is shown, and the status panel reads Imprimir.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(f.Stat->panel(3).text(), QStringLiteral("Imprimir"));
    // The preview's text carries the taxpayer, the odd name and the totals in their display
    // format.
    for (const char* value : {"12345679", "Ana López", "O'Brien & Hijos", "217,000.00", "13,050.00"})
        QVERIFY2(shown.last().text.contains(QString::fromUtf8(value)), value);
    // Every page of the return names its taxpayer and period; a PDF of it is offered under them.
    QCOMPARE(shown.last().report.header,
             QStringLiteral("Declaración jurada anual del ISR · Ana López · NIT 12345679 · Período del 01/01/2009 al 31/01/2009"));
    // The PDF name joins the tax id with the year and month of gPeriodoDel.
    QCOMPARE(shown.last().report.fileName, QStringLiteral("declaracion_isr_12345679_2009-01"));
    QCOMPARE(dialogs.calls().size(), 0);
}

void TestFrmIsr::printComputesFirstAndNeedsNoTaxpayer()
{
    Fixture fx;
    Templates templates;
    support::ScriptedDialogs dialogs;
    support::RecordingPresenter shown;
    frmISR f;
    QVERIFY(open(f));
    // Nothing loaded, line 1 typed without Enter: the totals are those of the boxes shown.
    f.casilla16->setText(QStringLiteral("1,500.456"));
    // The print computes before filling its slots, so the totals follow the boxes as shown.
    f.cmdImprime->click();
    QCOMPARE(shown.count(), 1);
    const QStringList log = f.rptImprime->logLines();
    // 1,500.456 rounds to 1,500.46 for display, and casilla28 = 1500.456 - 36000 = -34499.544,
    // printed as -34,499.54. The tax lines stay 0.00 for a negative base. With no taxpayer loaded,
    // the selection formula and the title's name are empty.
    for (const char* line : {"Formulas(1)=casilla16 = '1,500.46'", "Formulas(2)=casilla17 = '0.00'",
                             "Formulas(29)=NIT = ''", "Formulas(30)=NOMBRE = ''",
                             "Formulas(5)=casilla20 = '1,500.46'", "Formulas(13)=casilla28 = '-34,499.54'",
                             "Formulas(18)=casilla33 = '0.00'", "Formulas(24)=casilla39 = '0.00'",
                             "SelectionFormula=", "WindowTitle= Planilla Periodo: 01/01/2009 Al: 31/01/2009 De: "})
        QVERIFY2(log.contains(QString::fromUtf8(line)), line);
    QVERIFY(shown.last().text.contains(QStringLiteral("-34,499.54")));

    // A total beyond the range of a double is never printed.
    shown.clear();
    f.casilla16->setText(QStringLiteral("1e308"));
    f.casilla17->setText(QStringLiteral("1e308"));
    dialogs.expectMsgBox(kAmount, ui::vbOK);
    f.cmdImprime->click();
    QCOMPARE(shown.count(), 0);
    QCOMPARE(QApplication::focusWidget(), f.casilla16);
}

void TestFrmIsr::printRefusesABoxThatIsNoAmount_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("in parentheses") << 22 << "(5)";
    QTest::newRow("currency symbol") << 16 << "Q100";
    QTest::newRow("letters") << 38 << "abc";
}

// A box that is no amount is refused and emptied before anything prints: the print never
// counts a box as a number other than the one it shows.
void TestFrmIsr::printRefusesABoxThatIsNoAmount()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    Fixture fx;
    Templates templates;
    support::ScriptedDialogs dialogs;
    support::RecordingPresenter shown;
    frmISR f;
    QVERIFY(open(f));
    load(f, QStringLiteral("12345679"));
    // The return is loaded first, so every other box holds a valid amount and only this one can be
    // refused.
    f.casilla(box)->setText(text);
    dialogs.expectMsgBox(kAmount, ui::vbOK);
    f.cmdImprime->click();
    QCOMPARE(messages(dialogs), QStringList{plain(kAmount)});
    // Nothing reaches the presenter. The box is either empty, or 0 if the entering check ran when
    // the focus came back to it.
    QCOMPARE(shown.count(), 0);
    // Emptied; the check made on entering the box then counts the empty box as 0.
    QVERIFY2(QStringList({QString(), QStringLiteral("0")}).contains(f.casilla(box)->Text()), qPrintable(f.casilla(box)->Text()));
    QCOMPARE(QApplication::focusWidget(), f.casilla(box));
}

QTEST_MAIN(TestFrmIsr)
#include "test_frm_isr.moc"
