// The database-location dialog: the file dialog, the probe and what it stores, the refusals, the
// repair of a damaged file and the fatal end, the modal use at start-up and the menu's use.
#include "core/biblio.h"
#include "core/frm_config_base.h"
#include "core/mdi_menu.h"
#include "platform/system/end.h"
#include "platform/system/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"
#include "support/scripted_dialogs.h"
#include "support/support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Drives frmConfigBase through scripted dialogs and checks what each path through Browse, Enter,
// Grabar and the exit buttons leaves behind: the settings, Biblio::gBaseDatos and the form's
// boxes. Every test builds a Fixture first, so the settings and the shared path start at kOldPath,
// and any change to either proves that something was stored. Dialogs answers each open-file and
// message-box call from expectations queued before the form is clicked, and messages() is compared
// against lines built by box(). EndHook turns sys::End into a thrown Ended so that a test can
// outlive a fatal end. damageTable and bytesOf let the repair tests corrupt a real SQLite file and
// then prove whether it was rewritten.
const QString kApp = QStringLiteral("ZAL EKO");
const QString kSection = QStringLiteral("Configuracion");
const QString kOldPath = QStringLiteral("/antes/eko.mdb");
const QString kChooseValid = QStringLiteral(" Debe seleccionar una database válida... ");
const QString kFileMissing = QStringLiteral(" Archivo especificado no existe... ");
const QString kNotTheSystemBase = QStringLiteral(" La base seleccionada no es la Base del Sistema, no existe o esta dañada\r"
                                                 "      Consulte con el Administrador del Sistema...");
const QString kRestart = QStringLiteral(" Para que los cambios de esta nueva versión sean aplicados correctamente \r"
                                        " en la base de datos seleccionada, debe reiniciar la aplicación (Planilla del EKO). ");
const QString kDamaged = QStringLiteral("Su base de datos fue totalmente dañada... Imposible iniciar el programa!!!");

// A fresh database; the settings and the shared state name an earlier database.
struct Fixture {
    support::TestDatabase db;
    support::TempSettings settings;
    // Writes the old path into both the settings and the shared global, so a test can tell whether
    // Grabar stored anything by comparing either one with kOldPath.
    Fixture()
    {
        sys::saveSetting(kApp, kSection, QStringLiteral("DataBase"), kOldPath);
        Biblio::gBaseDatos = kOldPath;
    }
    // Joins a name onto the database's folder, which gives paths that need not exist, such as the
    // never-created borrada.mdb.
    QString file(const QString& name) const { return db.dir() + QLatin1Char('/') + name; }
};

// Reads the key the Fixture wrote, so after any refusal or fatal end it still returns kOldPath.
QString storedPath()
{
    return sys::getSetting(kApp, kSection, QStringLiteral("DataBase"));
}

// The scripted dialogs, also noting the mouse pointer each message box was shown under.
class Dialogs : public support::ScriptedDialogs {
public:
    // Samples the pointer before forwarding the call, so pointers gets exactly one entry per
    // message box, in the order the boxes were shown.
    int msgBox(const QString& prompt, int style, const QString& title, int helpContext) override
    {
        pointers << ui::mousePointer();
        return ScriptedDialogs::msgBox(prompt, style, title, helpContext);
    }
    // Each message box as "prompt | style | title".
    QStringList messages() const
    {
        // Only message boxes are kept and open-file calls are dropped, so after a dialog-only
        // sequence this list can be empty while calls() is not.
        QStringList out;
        for (const Call& call : calls()) {
            if (call.kind == Kind::MsgBox)
                out << QStringLiteral("%1 | %2 | %3").arg(call.prompt).arg(call.style).arg(call.title);
        }
        return out;
    }
    // The pointer that was showing when each box came up, filled by msgBox above.
    QList<int> pointers;
};

// Builds the expected messages() entry with the title fixed to " ZAL" (note the leading space), so
// a box with any other title fails the comparison.
QString box(const QString& prompt, int style)
{
    return QStringLiteral("%1 | %2 |  ZAL").arg(prompt).arg(style);
}

// sys::End throws this in the tests.
struct Ended {
    // The exit code sys::End was given.
    int code;
};

// Installs a throwing end hook for the lifetime of one test and clears it with an empty function
// on destruction, so the hook never outlives the test.
class EndHook {
public:
    EndHook() { sys::setEndHook([](int code) { throw Ended{code}; }); }
    ~EndHook() { sys::setEndHook({}); }
};

// Looks up the table's root page in sqlite_master through a separate connection, and returns 0
// when no row matches.
int rootPage(const QString& path, const char* table)
{
    int page = 0;
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &h);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
    // SQLITE_STATIC suits the table name here because the caller's string outlives the statement.
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW)
        page = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return page;
}

// Overwrites the page that holds a table's rows, as a disk fault would.
bool damageTable(const QString& path, const char* table)
{
    // Page 1 holds the schema, so a table that was not found (0) or that sits on page 1 is refused
    // rather than wiping out the schema.
    const int page = rootPage(path, table);
    if (page <= 1)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // Pages are numbered from 1 and are taken to be 4096 bytes, so a root page of 3 starts at byte
    // 2 × 4096 = 8192.
    f.seek(qint64(page - 1) * 4096);
    // Only the table's data page is filled with a constant byte, so the schema still names the
    // table and its indexes still count its rows.
    f.write(QByteArray(4096, '\xA5'));
    return true;
}

// An unopenable or missing file gives an empty array, so a comparison against real contents fails.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Used wherever a test depends on focus or key input. It returns false if the window did not
// become active within QTest's wait, and that fails the QVERIFY.
bool showActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

// Each _data slot feeds the slot of the same name, and QTest runs that slot once per row with a
// fresh Fixture and fresh Dialogs.
class TestFrmConfigBase : public QObject {
    Q_OBJECT
private slots:
    void browseUsesTheDialogsSettingsAndMemory();
    void validFileIsStored();
    void refusedFiles_data();
    void refusedFiles();
    void typedPathCountsOnlyWithEnter_data();
    void typedPathCountsOnlyWithEnter();
    void enterOnEmptyBoxBrowsesThenRefuses_data();
    void enterOnEmptyBoxBrowsesThenRefuses();
    void enterNeverRepairs();
    void damagedFileIsRepairedAndStored();
    void fileTheRepairCannotMendEndsTheProgram();
    void repairGivesBackEveryTableOfTheProgram();
    void fileThatIsNotDamagedIsNeverRewritten_data();
    void fileThatIsNotDamagedIsNeverRewritten();
    void modalFromStartUp_data();
    void modalFromStartUp();
    void fromTheMenuTheMainWindowWaits();
};

void TestFrmConfigBase::browseUsesTheDialogsSettingsAndMemory()
{
    Fixture fx;
    Dialogs dialogs;
    // Two answers are queued: the first pick, then an empty name, which is what a cancelled dialog
    // returns.
    dialogs.expectOpenFile(fx.db.path()).expectOpenFile(QString());
    frmConfigBase f;
    f.Load();
    QCOMPARE(f.windowTitle(), QStringLiteral("Configuración del Sistema"));
    QCOMPARE(f.cmdBrowse->toolTip(), QStringLiteral("Seleccionar Sub-Directorio"));
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QCOMPARE(f.txtCurrentDir->text(), fx.db.path());
    // The flags are set again before each use.
    f.dlgBrowse.flags = 0;
    // Cancel keeps the file chosen before.
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QCOMPARE(f.txtCurrentDir->text(), fx.db.path());
    QCOMPARE(f.dlgBrowse.fileName, fx.db.path());

    QCOMPARE(dialogs.calls().size(), 2);
    const ui::OpenFileOptions first = dialogs.calls().at(0).openFile;
    QCOMPARE(first.title, QStringLiteral("Directorio de Base de Datos..."));
    QCOMPARE(first.filter, QStringLiteral("Base de Datos |*.mdb"));
    // The first dialog opens in the home folder even though the settings name a file under another
    // folder.
    QCOMPARE(first.initialFolder, QDir::homePath());
    QCOMPARE(first.flags, 1028);
    QCOMPARE(first.fileName, QString());
    const ui::OpenFileOptions second = dialogs.calls().at(1).openFile;
    // The second dialog starts from the earlier pick because dlgBrowse.fileName carries over
    // between uses, while the flags come back as 1028 after being zeroed.
    QCOMPARE(second.fileName, fx.db.path());
    QCOMPARE(second.flags, 1028);
}

void TestFrmConfigBase::validFileIsStored()
{
    Fixture fx;
    Dialogs dialogs;
    // The restart notice is the only box this path shows.
    dialogs.expectOpenFile(fx.db.path()).expectMsgBox(kRestart, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QTest::mouseClick(f.cmdGrabar, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{box(kRestart, ui::vbInformation)});
    // One box, shown under the default pointer, and the pointer is still the default afterwards.
    QCOMPARE(dialogs.pointers, QList<int>{ui::vbDefault});
    QCOMPARE(ui::mousePointer(), ui::vbDefault);
    QCOMPARE(storedPath(), fx.db.path());
    QCOMPARE(Biblio::gBaseDatos.toString(), fx.db.path());
    // On success the new path moves into txtPrebase and the entry box is emptied for the next
    // choice.
    QCOMPARE(f.txtPrebase->text(), fx.db.path());
    QCOMPARE(f.txtCurrentDir->text(), QString());
    // The probe stays open while the dialog is, and closes when it unloads.
    const db::Database probe = f.probeDatabase();
    const db::Recordset suppliers = f.probeRecordset();
    QVERIFY(probe.isOpen());
    QVERIFY(suppliers.isOpen());
    QCOMPARE(suppliers.type(), db::RecordsetType::Dynaset);
    QCOMPARE(suppliers.source(), QStringLiteral("Proveedores"));
    QVERIFY(f.isLoaded());
    // Closing through cmdSalir unloads the form, and the handles taken above then report closed.
    QTest::mouseClick(f.cmdSalir, Qt::LeftButton);
    QVERIFY(!f.isLoaded());
    QVERIFY(!probe.isOpen());
    QVERIFY(!suppliers.isOpen());
}

void TestFrmConfigBase::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keepsText");
    // A file whose Proveedores table was dropped keeps its path in the box after the refusal. A
    // path that never existed, or a Grabar with nothing chosen, leaves the box empty.
    QTest::newRow("no table Proveedores") << "no suppliers" << kChooseValid << true;
    QTest::newRow("file gone since it was chosen") << "missing" << kFileMissing << false;
    QTest::newRow("nothing chosen") << "none" << kChooseValid << false;
}

void TestFrmConfigBase::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, keepsText);
    Fixture fx;
    Dialogs dialogs;
    // Installed in every row, so that an unexpected fatal end throws instead of ending the test
    // run.
    EndHook end;
    if (kind == QLatin1String("no suppliers"))
        fx.db.exec(QStringLiteral("DROP TABLE Proveedores;"));
    // Only the "missing" row gets a path whose file is never created.
    const QString path = kind == QLatin1String("missing") ? fx.file(QStringLiteral("borrada.mdb")) : fx.db.path();
    if (kind != QLatin1String("none"))
        dialogs.expectOpenFile(path);
    dialogs.expectMsgBox(message, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    if (kind != QLatin1String("none"))
        QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QTest::mouseClick(f.cmdGrabar, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{box(message, ui::vbInformation)});
    QCOMPARE(dialogs.pointers, QList<int>{ui::vbDefault});
    QCOMPARE(ui::mousePointer(), ui::vbDefault);
    QCOMPARE(f.txtCurrentDir->text(), keepsText ? path : QString());
    // After any refusal, focus goes back to the entry box so the user can type again.
    QCOMPARE(QApplication::focusWidget(), f.txtCurrentDir);
    // A refusal leaves the old location untouched in all three places.
    QCOMPARE(storedPath(), kOldPath);
    QCOMPARE(Biblio::gBaseDatos.toString(), kOldPath);
    QCOMPARE(f.txtPrebase->text(), kOldPath);
    QVERIFY(f.isLoaded());
    QTest::mouseClick(f.cmdCancelar, Qt::LeftButton);
    // Cancelar clears the entry box but keeps the form loaded.
    QCOMPARE(f.txtCurrentDir->text(), QString());
}

void TestFrmConfigBase::typedPathCountsOnlyWithEnter_data()
{
    // browse: the file chosen in the dialog first ("" none); typed: what is typed afterwards;
    // stored: what Grabar stores ("" nothing, with the message instead).
    QTest::addColumn<QString>("browse");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    // The strings name entries of the paths table built in the test, where "relative" is a bare
    // file name resolved against the current directory.
    QTest::newRow("typed, Enter") << "" << "db" << true << "db" << kRestart;
    QTest::newRow("typed, no Enter") << "" << "db" << false << "" << kChooseValid;
    QTest::newRow("dialog, then typed with Enter") << "other" << "db" << true << "db" << kRestart;
    // Typing without Enter leaves the dialog's choice in force, so the file picked first is the
    // one stored.
    QTest::newRow("dialog, then typed without Enter") << "db" << "other" << false << "db" << kRestart;
    // The bare name is stored as the full path of the Fixture's file, which shows that Enter
    // resolved it against the current folder.
    QTest::newRow("relative name, Enter") << "" << "relative" << true << "db" << kRestart;
    // Enter on a missing file shows nothing; only Grabar reports it, with kFileMissing.
    QTest::newRow("missing file, Enter is silent") << "" << "missing" << true << "" << kFileMissing;
}

void TestFrmConfigBase::typedPathCountsOnlyWithEnter()
{
    QFETCH(QString, browse);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    Fixture fx;
    support::TestDatabase other;
    // The current folder is switched so that eko.mdb resolves to the Fixture's file. It is
    // restored right after Grabar, before any QCOMPARE can return early and leave it changed.
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(fx.db.dir());
    const QHash<QString, QString> paths{{QStringLiteral("db"), fx.db.path()},
                                        {QStringLiteral("other"), other.path()},
                                        {QStringLiteral("relative"), QStringLiteral("eko.mdb")},
                                        {QStringLiteral("missing"), fx.file(QStringLiteral("borrada.mdb"))}};
    Dialogs dialogs;
    EndHook end;
    if (!browse.isEmpty())
        dialogs.expectOpenFile(paths.value(browse));
    dialogs.expectMsgBox(message, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    if (!browse.isEmpty())
        QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    // Cleared first, so the typed text replaces whatever the browse step put in the box.
    f.txtCurrentDir->clear();
    f.txtCurrentDir->setFocus();
    QTest::keyClicks(f.txtCurrentDir, paths.value(typed));
    if (enter) {
        QTest::keyClick(f.txtCurrentDir, Qt::Key_Return);
        // Enter only probes, without a message, and stores nothing.
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(storedPath(), kOldPath);
    }
    QTest::mouseClick(f.cmdGrabar, Qt::LeftButton);
    QDir::setCurrent(savedCurrent);
    QCOMPARE(dialogs.messages(), QStringList{box(message, ui::vbInformation)});
    // An empty stored column means the old path must still be in place.
    QCOMPARE(storedPath(), stored.isEmpty() ? kOldPath : paths.value(stored));
}

void TestFrmConfigBase::enterOnEmptyBoxBrowsesThenRefuses_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("a file chosen") << true;
    QTest::newRow("dialog cancelled") << false;
}

void TestFrmConfigBase::enterOnEmptyBoxBrowsesThenRefuses()
{
    QFETCH(bool, choose);
    Fixture fx;
    Dialogs dialogs;
    // An empty name is what a cancelled dialog returns, so the two rows differ only in the
    // dialog's answer.
    const QString chosen = choose ? fx.db.path() : QString();
    dialogs.expectOpenFile(chosen).expectMsgBox(kNotTheSystemBase, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    // A box holding only spaces counts as empty, so Enter opens the file dialog instead of
    // probing.
    f.txtCurrentDir->setText(QStringLiteral("   "));
    f.txtCurrentDir->setFocus();
    QTest::keyClick(f.txtCurrentDir, Qt::Key_Return);
    // Exactly two calls: the file dialog first, then the critical box, whether or not a file was
    // picked.
    QCOMPARE(dialogs.calls().size(), 2);
    QCOMPARE(dialogs.calls().at(0).kind, support::ScriptedDialogs::Kind::OpenFile);
    QCOMPARE(dialogs.messages(), QStringList{box(kNotTheSystemBase, ui::vbCritical)});
    QCOMPARE(f.txtCurrentDir->text(), QString());
    // Whatever the dialog chose stays chosen for Grabar.
    QCOMPARE(f.dlgBrowse.fileName, chosen);
    // Nothing is stored on this path, even when the dialog returned a valid file.
    QCOMPARE(storedPath(), kOldPath);
}

void TestFrmConfigBase::enterNeverRepairs()
{
    // Enter probes silently: a damaged file is neither reported nor repaired there.
    Fixture fx;
    QVERIFY(damageTable(fx.db.path(), "Proveedores"));
    // The damaged bytes are kept so the test can prove that Enter wrote nothing.
    const QByteArray damaged = bytesOf(fx.db.path());
    Dialogs dialogs;
    EndHook end;
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    f.txtCurrentDir->setFocus();
    QTest::keyClicks(f.txtCurrentDir, fx.db.path());
    QTest::keyClick(f.txtCurrentDir, Qt::Key_Return);
    QVERIFY(dialogs.calls().isEmpty());
    QCOMPARE(bytesOf(fx.db.path()), damaged);
    // A .bak file appears only when a repair runs, so its absence shows that none was attempted.
    QVERIFY(!QFile::exists(fx.db.path() + QStringLiteral(".bak")));
    // Enter still records the typed path as the choice Grabar would use.
    QCOMPARE(f.dlgBrowse.fileName, fx.db.path());
    QCOMPARE(storedPath(), kOldPath);
}

void TestFrmConfigBase::damagedFileIsRepairedAndStored()
{
    Fixture fx;
    // Adds the one supplier that the damaged page will take away.
    fx.db.exec(QStringLiteral("INSERT INTO Proveedores (Nit, Nombre) VALUES ('12345', 'Uno');"));
    QVERIFY(damageTable(fx.db.path(), "Proveedores"));
    const QByteArray damaged = bytesOf(fx.db.path());
    Dialogs dialogs;
    EndHook end;
    // The suppliers' index still counts the row: it is told exactly.
    const QString notice = QStringLiteral(" Su base de datos estaba dañada y fue reparada, pero no se pudo recuperar todo:\n"
                                          "  - 1 fila de la tabla Proveedores\n"
                                          " El archivo original, sin cambios, se guardó en:\n")
        + fx.db.path() + QStringLiteral(".bak");
    dialogs.expectOpenFile(fx.db.path()).expectMsgBox(notice, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QTest::mouseClick(f.cmdGrabar, Qt::LeftButton);
    // The file is stored as it is after the repair; the row the repair could not keep is reported.
    QCOMPARE(dialogs.messages(), QStringList{box(notice, ui::vbExclamation)});
    QCOMPARE(ui::mousePointer(), ui::vbDefault);
    QCOMPARE(storedPath(), fx.db.path());
    QCOMPARE(Biblio::gBaseDatos.toString(), fx.db.path());
    QCOMPARE(f.txtPrebase->text(), fx.db.path());
    QCOMPARE(f.txtCurrentDir->text(), QString());
    QCOMPARE(QApplication::focusWidget(), f.txtCurrentDir);
    QVERIFY(f.probeRecordset().isOpen());
    // The backup holds exactly the damaged bytes, taken before the repair touched the file.
    QCOMPARE(bytesOf(fx.db.path() + QStringLiteral(".bak")), damaged);
    // Periodos was not damaged, and the repaired file, opened with the program's connection
    // string, still reads 28 rows from it.
    QCOMPARE(db::Database::open(fx.db.path(), Biblio::kConnect).openRecordset(QStringLiteral("Periodos")).recordCount(), 28);
}

void TestFrmConfigBase::fileTheRepairCannotMendEndsTheProgram()
{
    Fixture fx;
    // A plain text file with the .mdb extension, which no repair can turn into a database.
    const QString path = fx.file(QStringLiteral("texto.mdb"));
    QFile text(path);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Esto no es una base de datos.\r\n");
    text.close();
    const QByteArray before = bytesOf(path);
    Dialogs dialogs;
    EndHook end;
    dialogs.expectOpenFile(path).expectMsgBox(kDamaged, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    // The click handler is called directly because Ended must reach QVERIFY_THROWS_EXCEPTION, and
    // Qt does not support exceptions thrown through its event dispatch.
    QVERIFY_THROWS_EXCEPTION(Ended, f.cmdGrabar_Click());
    QCOMPARE(dialogs.messages(), QStringList{box(kDamaged, ui::vbCritical)});
    QCOMPARE(dialogs.pointers, QList<int>{ui::vbDefault});
    QCOMPARE(ui::mousePointer(), ui::vbDefault);
    QCOMPARE(storedPath(), kOldPath);
    // The unrepairable file is left byte for byte as it was.
    QCOMPARE(bytesOf(path), before);
}

void TestFrmConfigBase::repairGivesBackEveryTableOfTheProgram()
{
    // A damaged file without the table Proveedores: the repaired file has every table of the
    // program, so the probe finds the suppliers (none) and the file is stored.
    Fixture fx;
    fx.db.exec(QStringLiteral("DROP TABLE Proveedores;"));
    // Gastos is damaged while Proveedores is already missing, so the repair must both recover what
    // it can and recreate a table.
    QVERIFY(damageTable(fx.db.path(), "Gastos"));
    Dialogs dialogs;
    EndHook end;
    // The repair could not keep the expense types, and nothing tells how many suppliers the file
    // had: both are said.
    const QString notice = QStringLiteral(" Su base de datos estaba dañada y fue reparada, pero no se pudo recuperar todo:\n"
                                          "  - hasta 31 filas de la tabla Gastos\n"
                                          "  - de la tabla Proveedores se recuperaron 0 filas, pero no se sabe cuántas había\n"
                                          " El archivo original, sin cambios, se guardó en:\n")
        + fx.db.path() + QStringLiteral(".bak");
    dialogs.expectOpenFile(fx.db.path()).expectMsgBox(notice, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QVERIFY(showActive(f));
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QTest::mouseClick(f.cmdGrabar, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{box(notice, ui::vbExclamation)});
    QCOMPARE(ui::mousePointer(), ui::vbDefault);
    QCOMPARE(storedPath(), fx.db.path());
    QCOMPARE(Biblio::gBaseDatos.toString(), fx.db.path());
    QCOMPARE(f.txtCurrentDir->text(), QString());
    QCOMPARE(QApplication::focusWidget(), f.txtCurrentDir);
    QVERIFY(f.probeRecordset().isOpen());
    // The recreated Proveedores table is present and empty.
    QCOMPARE(db::Database::open(fx.db.path(), Biblio::kConnect).openRecordset(QStringLiteral("Proveedores")).recordCount(), 0);
    // A successful repair keeps the form loaded for further choices.
    QVERIFY(f.isLoaded());
}

void TestFrmConfigBase::fileThatIsNotDamagedIsNeverRewritten_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("message");
    // A changed password or format value in zal_sistema is not damage, so it ends the program
    // without any repair.
    QTest::newRow("another password") << QStringLiteral("UPDATE zal_sistema SET valor = 'OTRA' WHERE clave = 'clave'") << false << kDamaged;
    QTest::newRow("another format") << QStringLiteral("UPDATE zal_sistema SET valor = 'OTRO' WHERE clave = 'formato'") << false << kDamaged;
    // A lock held by another connection gets its own message but the same fatal end.
    QTest::newRow("held by another program") << QString() << true
                                             << QStringLiteral("Su base de datos está siendo usada por otro programa... Imposible iniciar el programa!!!");
}

void TestFrmConfigBase::fileThatIsNotDamagedIsNeverRewritten()
{
    QFETCH(QString, sql);
    QFETCH(bool, held);
    QFETCH(QString, message);
    Fixture fx;
    if (!sql.isEmpty())
        fx.db.exec(sql);
    const QByteArray before = bytesOf(fx.db.path());
    sqlite3* other = nullptr;
    if (held) {
        // A second connection takes an exclusive transaction, so the form cannot read the file.
        sqlite3_open(QFile::encodeName(fx.db.path()).constData(), &other);
        sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    Dialogs dialogs;
    EndHook end;
    dialogs.expectOpenFile(fx.db.path()).expectMsgBox(message, ui::vbOK);
    frmConfigBase f;
    f.Load();
    QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
    QVERIFY_THROWS_EXCEPTION(Ended, f.cmdGrabar_Click());
    // Closed only after Grabar. sqlite3_close_v2 accepts the null handle of rows that hold no
    // lock.
    sqlite3_close_v2(other);
    QCOMPARE(dialogs.messages(), QStringList{box(message, ui::vbCritical)});
    QCOMPARE(ui::mousePointer(), ui::vbDefault);
    QCOMPARE(storedPath(), kOldPath);
    // The file is unchanged and no backup exists, so no repair ran.
    QCOMPARE(bytesOf(fx.db.path()), before);
    QVERIFY(!QFile::exists(fx.db.path() + QStringLiteral(".bak")));
}

void TestFrmConfigBase::modalFromStartUp_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("a valid file stored") << true;
    QTest::newRow("closed without a choice") << false;
}

void TestFrmConfigBase::modalFromStartUp()
{
    QFETCH(bool, choose);
    Fixture fx;
    Dialogs dialogs;
    if (choose)
        dialogs.expectOpenFile(fx.db.path()).expectMsgBox(kRestart, ui::vbOK);
    QString shown;
    bool wasModal = false;
    // The callback receives the form while showModal runs, and the values it captures are checked
    // after showModal returns.
    support::ScopedModalRunner runner([&](ui::Form& form) {
        auto& f = static_cast<frmConfigBase&>(form);
        wasModal = f.isModal();
        // Captured before any click, so it shows the path the form opened with.
        shown = f.txtPrebase->text();
        if (choose) {
            QTest::mouseClick(f.cmdBrowse, Qt::LeftButton);
            QTest::mouseClick(f.cmdGrabar, Qt::LeftButton);
        }
        // cmdSalir ends the modal run in both rows, whether or not a file was stored.
        QTest::mouseClick(f.cmdSalir, Qt::LeftButton);
    });
    frmConfigBase f;
    f.showModal();
    QVERIFY(wasModal);
    QCOMPARE(shown, kOldPath);
    QVERIFY(!f.isLoaded());
    // With no choice, closing the modal form leaves the old location in place.
    QCOMPARE(storedPath(), choose ? fx.db.path() : kOldPath);
    QCOMPARE(Biblio::gBaseDatos.toString(), choose ? fx.db.path() : kOldPath);
}

void TestFrmConfigBase::fromTheMenuTheMainWindowWaits()
{
    Fixture fx;
    Dialogs dialogs;
    MDIMenu menu;
    menu.show();
    // The menu action opens the form without a modal loop.
    menu.mn00104->trigger();
    auto* f = MDIMenu::findForm<frmConfigBase>();
    QVERIFY(f);
    QVERIFY(f->isLoaded());
    QVERIFY(f->isVisible());
    QVERIFY(!f->isModal());
    // The main window stays disabled until the form unloads.
    QVERIFY(!menu.isEnabled());
    // The dialog itself stays usable while the main window is disabled.
    QVERIFY(f->isEnabled());
    QVERIFY(f->txtCurrentDir->isEnabled());
    QCOMPARE(f->txtPrebase->text(), kOldPath);
    // QTRY_COMPARE waits because focus arrives only after the event loop has run.
    QTRY_COMPARE(QApplication::focusWidget(), f->txtCurrentDir);
    QTest::mouseClick(f->cmdSalir, Qt::LeftButton);
    QVERIFY(!f->isLoaded());
    // Unloading the form enables the main window again, and no dialog was needed.
    QVERIFY(menu.isEnabled());
    QCOMPARE(storedPath(), kOldPath);
    QVERIFY(dialogs.calls().isEmpty());
}

// QTEST_MAIN creates the application object that the widgets and focus checks need.
QTEST_MAIN(TestFrmConfigBase)
#include "test_frm_config_base.moc"
