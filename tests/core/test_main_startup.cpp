// Start-up: every road from a fresh machine to the main window, and the fatal ones.
#include "core/biblio.h"
#include "core/frm_config_base.h"
#include "core/frm_config_p.h"
#include "core/main_startup.h"
#include "core/mdi_menu.h"
#include "core/repair_notice.h"
#include "platform/db/database.h"
#include "platform/system/app_info.h"
#include "platform/system/end.h"
#include "platform/system/settings.h"
#include "platform/system/single_instance.h"
#include "support/damage_corpus.h"
#include "support/scripted_dialogs.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {
struct ProgramEnded {};

const QString kInfoConfigure = QStringLiteral("La Configuración de Bases de Datos no es válida o no existe, se debe configurar...  ");
const QString kAskConfigure = QStringLiteral("La Configuración de Bases de Datos no es válida o no existe, desea configurar ?... ");
const QString kRefusal = QStringLiteral("Imposible iniciar sesión del Sistema de Ingresos debe configurar una base de datos válida...  ");
const QString kDamaged = QStringLiteral("Su base de datos fue totalmente dañada... Imposible iniciar el programa!!!");
const QString kBusy = QStringLiteral("Su base de datos está siendo usada por otro programa... Imposible iniciar el programa!!!");
const QString kRunning =
    QStringLiteral(" ZAL ya se está ejecutando, pero su ventana no responde... Imposible iniciar otra copia del programa!!!");

// The running copy of the program, on a thread of its own so that it answers while Main waits.
class RunningCopy {
public:
    explicit RunningCopy(const QString& name) : copy_(new sys::SingleInstance(name))
    {
        copy_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(copy_, [this] {
            primary_ = copy_->tryBecomePrimary();
            QObject::connect(copy_, &sys::SingleInstance::restoreRequested, copy_, [this] { ++requests_; });
        }, Qt::BlockingQueuedConnection);
    }
    ~RunningCopy()
    {
        QMetaObject::invokeMethod(copy_, [this] { delete copy_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool primary() const { return primary_; }
    int requests() const { return requests_; }

private:
    QThread thread_;
    sys::SingleInstance* copy_;
    bool primary_ = false;
    std::atomic<int> requests_{0};
};

// Overwrites the first page of each table or index.
void damageTable(const QString& path, const QStringList& tables)
{
    db::Database d = db::Database::open(path, Biblio::kConnect);
    QList<int> pages;
    for (const QString& table : tables)
        pages << d.openRecordset(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)).field(0).toInt();
    d.close();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    for (const int page : pages) {
        f.seek(qint64(page - 1) * 4096);
        f.write(QByteArray(4096, '\x5A'));
    }
}

void damageTable(const QString& path, const QString& table)
{
    damageTable(path, QStringList{table});
}

// Another program holding the file: an exclusive lock on a connection of its own, released when
// release() is called or the object goes.
class LockHolder {
public:
    explicit LockHolder(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(h_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ~LockHolder() { release(); }
    void release()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (h_) {
            sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(h_);
            h_ = nullptr;
        }
    }
private:
    std::mutex mutex_;
    sqlite3* h_ = nullptr;
};

QString setting(const QString& key)
{
    return sys::getSetting(QStringLiteral("ZAL EKO"), QStringLiteral("Configuracion"), key);
}

void store(const QString& key, const QString& value)
{
    sys::saveSetting(QStringLiteral("ZAL EKO"), QStringLiteral("Configuracion"), key, value);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every row of the user's tables is as it was.
void userRowsAsBefore(const QMap<QString, support::corpus::Rows>& before, const QString& path)
{
    const auto after = support::corpus::readRows(path);
    for (const QString& table : support::corpus::userTables())
        QCOMPARE(after.value(table), before.value(table));
}

// A worksheet file of 10 taxpayers with a sector of a worksheet page torn; on what is left of the
// page, one document's supplier tax id had a digit changed (changed receives it): a text the
// column takes, but no tax id the forms would save.
void tearPageWithARowTheFormsRefuse(const QString& path, QString* changed)
{
    support::corpus::buildWorksheetFile(path, 10, 20, 7u);
    const QList<qint64> leaves = support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"));
    const qint64 leaf = leaves.at(leaves.size() / 2);
    // A document of that page whose supplier's tax id lies far from the page's end.
    const QString supplier = support::plainQuery(path, QStringLiteral("SELECT Provee FROM Planilla_Det WHERE Secuencia = "
                                                                      "(SELECT max(Secuencia) FROM Planilla_Det)"));
    QByteArray bytes = bytesOf(path);
    const qsizetype start = (leaf - 1) * 4096;
    QByteArray page = bytes.mid(start, 4096);
    qsizetype at = -1;
    for (qsizetype i = page.indexOf(supplier.toLatin1()); i >= 0; i = page.indexOf(supplier.toLatin1(), i + 1))
        if (i < 4096 - 1024)
            at = i;
    if (at < 0) {
        // Any supplier on the page far from its end.
        const QString any = support::plainQuery(path, QStringLiteral("SELECT group_concat(Provee, '|') FROM Planilla_Det"));
        for (const QString& nit : any.split(QLatin1Char('|')))
            if (const qsizetype i = page.indexOf(nit.toLatin1()); at < 0 && i >= 0 && i < 4096 - 1024)
                at = i;
    }
    QVERIFY(at > 0);
    const QByteArray nit = page.mid(at, 7);
    QVERIFY(Biblio::ValidaNit(QString::fromLatin1(nit)));
    page[at] = char(nit.at(0) == '9' ? '1' : nit.at(0) + 1);
    QVERIFY(!Biblio::ValidaNit(QString::fromLatin1(page.mid(at, 7))));
    *changed = QString::fromLatin1(page.mid(at, 7));
    page.replace(4096 - 512, 512, QByteArray(512, '\0'));
    bytes.replace(start, 4096, page);
    writeBytes(path, bytes);
    QCOMPARE(support::plainQuery(path, QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE Provee = '%1'").arg(*changed)), QStringLiteral("1"));
}

// Ends the program while a message box is on screen, once look has looked at what stands then:
// the user's answer never comes (the program killed, the power cut).
class EndWhileShown : public support::ScriptedDialogs {
public:
    explicit EndWhileShown(std::function<void()> look) : look_(std::move(look)) {}
    int msgBox(const QString& prompt, int style, const QString& title, int helpContext) override
    {
        ScriptedDialogs::msgBox(prompt, style, title, helpContext);
        look_();
        sys::End();
        return 0;
    }

private:
    std::function<void()> look_;
};
} // namespace

class TestMainStartup : public QObject {
    Q_OBJECT
private:
    QTemporaryDir appDir_;
    std::unique_ptr<support::TempSettings> settings_;
    int modalShows_ = 0;
    // The database dialog as a user works it: "Examinar..." (the file the scripted dialogs give),
    // then "Grabar".
    std::function<void(ui::Form&)> choosingTheFile()
    {
        return [this](ui::Form& f) {
            ++modalShows_;
            auto& dialog = static_cast<frmConfigBase&>(f);
            dialog.cmdBrowse_Click();
            dialog.cmdGrabar_Click();
            f.Unload();
        };
    }

    // Runs Main; true when it ended the program.
    bool runMain()
    {
        try {
            Biblio::Main();
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        sys::setEndHook([](int) { throw ProgramEnded{}; });
        Biblio::setSingleInstanceName(QStringLiteral("zal-test-main-%1").arg(QCoreApplication::applicationPid()));
    }
    void init()
    {
        settings_ = std::make_unique<support::TempSettings>();
        sys::setAppPath(appDir_.path());
        QFile::remove(appDir_.filePath(QStringLiteral("eko.mdb")));
        Biblio::gPeriodo.clear();
        modalShows_ = 0;
    }
    void cleanup()
    {
        if (MDIMenu* menu = MDIMenu::instance()) {
            menu->Unload();
            delete menu;
        }
        settings_.reset();
    }
    void cleanupTestCase() { sys::setEndHook({}); }

    void defaultFileFoundWithoutAnyDialog();
    void noPathClosingTheDialogThenCancel();
    void noPathClosingTheDialogTwice();
    void storedFileGoneThenChosenInTheDialog();
    void damagedFileIsMendedAndTold();
    void indexesThatDisagreeWithTheirTablesAreMendedAndTold();
    void fileTheRepairCannotSave();
    void soundRowsUnderADamagedDefinitionOrHeader_data();
    void soundRowsUnderADamagedDefinitionOrHeader();
    void rowChangedByDamageNamesTheWorksheetsToCheck();
    void rowOnATornPageThatTheFormsWouldRefuseIsLeftOut();
    void repairStoppedBeforeItsNoticeIsToldAtTheNextStart();
    void programEndedWhileTheNoticeShowsTellsItAgain();
    void repairFromTheDialogBeforeStartUpKeepsTheFormsChecks();
    void repairThatLostRowsSaysSoAfterStartUp_data();
    void repairThatLostRowsSaysSoAfterStartUp();
    void pageOfAnotherTableWhereTheMarksWereIsMended_data();
    void pageOfAnotherTableWhereTheMarksWereIsMended();
    void leftoversOfAnInterruptedRepairAreRemoved_data();
    void leftoversOfAnInterruptedRepairAreRemoved();
    void fileThatIsNotDamagedIsNeverRewritten_data();
    void fileThatIsNotDamagedIsNeverRewritten();
    void busyFileIsWaitedFor();
    void fileHeldThroughoutIsReportedBusy();
    void storedPeriodLoadsWithoutTheDialog();
    void secondStartEndsSilently();
    void secondStartSaysSoWhenTheRunningCopyDoesNotAnswer_data();
    void secondStartSaysSoWhenTheRunningCopyDoesNotAnswer();
    void startWithoutAFolderForTheLockSaysSoAndEnds();
};

void TestMainStartup::defaultFileFoundWithoutAnyDialog()
{
    support::TestDatabase t;
    QVERIFY(QFile::copy(t.path(), appDir_.filePath(QStringLiteral("eko.mdb"))));
    support::ScriptedDialogs dialogs;   // nothing may be asked
    QVERIFY(!runMain());
    QCOMPARE(setting(QStringLiteral("DataBase")), appDir_.filePath(QStringLiteral("eko.mdb")));
    QCOMPARE(Biblio::gBaseDatos.toString(), appDir_.filePath(QStringLiteral("eko.mdb")));
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
    // Without a stored period the period dialog opens inside the main window.
    auto* period = MDIMenu::findForm<frmConfigP>();
    QVERIFY(period && period->isLoaded());
    QCOMPARE(period->mdiArea(), MDIMenu::instance()->mdiArea);
}

void TestMainStartup::noPathClosingTheDialogThenCancel()
{
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(kInfoConfigure, ui::vbOK).expectMsgBox(kAskConfigure, ui::vbCancel).expectMsgBox(kRefusal, ui::vbOK);
    support::ScopedModalRunner runner([this](ui::Form& f) {
        ++modalShows_;
        f.Unload();
    });
    QVERIFY(runMain());
    QCOMPARE(modalShows_, 1);
    QCOMPARE(dialogs.calls().at(0).style, ui::vbInformation);
    QCOMPARE(dialogs.calls().at(1).style, ui::vbCritical | ui::vbOKCancel);
    QCOMPARE(dialogs.calls().at(2).style, ui::vbCritical);
    QCOMPARE(dialogs.calls().at(2).title, QStringLiteral(" ZAL"));
    QVERIFY(!MDIMenu::instance());
}

void TestMainStartup::noPathClosingTheDialogTwice()
{
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(kInfoConfigure, ui::vbOK).expectMsgBox(kAskConfigure, ui::vbOK).expectMsgBox(kRefusal, ui::vbOK);
    support::ScopedModalRunner runner([this](ui::Form& f) {
        ++modalShows_;
        f.Unload();
    });
    QVERIFY(runMain());
    QCOMPARE(modalShows_, 2);
}

void TestMainStartup::storedFileGoneThenChosenInTheDialog()
{
    support::TestDatabase t;
    store(QStringLiteral("DataBase"), t.dir() + QStringLiteral("/borrada.mdb"));
    store(QStringLiteral("DefaultPer"), QStringLiteral("3"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(kAskConfigure, ui::vbOK);
    dialogs.expectOpenFile(t.path());
    dialogs.expectMsgBox(ui::vbOK);   // the restart notice of the dialog
    support::ScopedModalRunner runner(choosingTheFile());
    QVERIFY(!runMain());
    QCOMPARE(modalShows_, 1);
    QCOMPARE(Biblio::gBaseDatos.toString(), t.path());
    QCOMPARE(setting(QStringLiteral("DataBase")), t.path());
    QVERIFY(MDIMenu::instance());
    QCOMPARE(Biblio::gPeriodoDel, QStringLiteral("01/07/2001"));
}

// A repair is never silent, even when it lost nothing.
void TestMainStartup::damagedFileIsMendedAndTold()
{
    support::TestDatabase t;
    t.exec(QStringLiteral("UPDATE Periodos SET Coeficiente = 0.09 WHERE \"No\" = 4"));
    // Damage the page of the suppliers (empty here): the file no longer passes its check.
    {
        db::Database d = db::Database::open(t.path(), Biblio::kConnect);
        const int page = d.openRecordset(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Proveedores'")).field(0).toInt();
        d.close();
        QFile f(t.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(qint64(page - 1) * 4096);
        f.write(QByteArray(4096, '\x5A'));
    }
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("4"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(QStringLiteral(" Su base de datos estaba dañada y fue reparada.\n"
                                        " No se perdió ninguna fila de la tabla Proveedores, que estaba dañada.\n"
                                        " El archivo original, sin cambios, se guardó en:\n")
                             + t.path() + QStringLiteral(".bak"),
                         ui::vbOK);
    QVERIFY(!runMain());
    QVERIFY(QFile::exists(t.path() + QStringLiteral(".bak")));
    QCOMPARE(Biblio::gCoeficiente, 0.107142);   // the upgrade ran on the mended file
    QVERIFY(db::Database::open(t.path(), Biblio::kConnect).isOpen());
}

// Two pages of the index the supplier checks read changed places: the engine's quick check finds
// nothing, and through that index documents go missing and a supplier that documents name could be
// deleted. Start-up mends the file losing nothing, and says the worksheet documents were damaged.
void TestMainStartup::indexesThatDisagreeWithTheirTablesAreMendedAndTold()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    support::corpus::buildWorksheetFile(path, 30, 30, 7u);
    const auto before = support::corpus::readRows(path);
    const QList<qint64> pages = support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det_Provee' AND pagetype = 'leaf'"));
    QVERIFY(pages.size() > 2);
    support::corpus::swapPages(path, pages.first(), pages.last());
    QCOMPARE(support::plainQuery(path, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    store(QStringLiteral("DataBase"), path);
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(QStringLiteral(" Su base de datos estaba dañada y fue reparada.\n"
                                        " No se perdió ninguna fila de la tabla Planilla_Det, que estaba dañada.\n"
                                        " El archivo original, sin cambios, se guardó en:\n")
                             + path + QStringLiteral(".bak"),
                         ui::vbOK);
    QVERIFY(!runMain());
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
    QCOMPARE(support::plainQuery(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    userRowsAsBefore(before, path);
    // Every supplier that documents name is still kept from being deleted.
    db::Database d = db::Database::open(path, Biblio::kConnect);
    const QString named = support::plainQuery(path, QStringLiteral("SELECT Provee FROM Planilla_Det ORDER BY upper(Provee) LIMIT 1"));
    QCOMPARE(support::dbErrorOf([&] { d.execute(QStringLiteral("DELETE FROM Proveedores WHERE Nit = '%1'").arg(named)); }),
             int(db::err::RelatedRecords));
}

void TestMainStartup::fileTheRepairCannotSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Este archivo no es una base de datos.\r\n");
    }
    const QByteArray before = bytesOf(path);
    store(QStringLiteral("DataBase"), path);
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(kDamaged, ui::vbOK);
    QVERIFY(runMain());
    QCOMPARE(dialogs.calls().first().style, ui::vbCritical);
    QCOMPARE(bytesOf(path), before);   // what could not be repaired is left as it was
    QVERIFY(!MDIMenu::instance());
}

void TestMainStartup::storedPeriodLoadsWithoutTheDialog()
{
    support::TestDatabase t;
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    QVERIFY(!runMain());
    QCOMPARE(Biblio::gPeriodo, QStringLiteral("5"));
    QCOMPARE(int(Biblio::gPeriodoNo), 5);
    QCOMPARE(Biblio::gPeriodoAl, QStringLiteral("30/06/2004"));
    auto* period = MDIMenu::findForm<frmConfigP>();
    QVERIFY(!period || !period->isLoaded());
    QCOMPARE(MDIMenu::instance()->windowTitle(), QStringLiteral(" ZAL - Planilla del EKO..."));
}

void TestMainStartup::secondStartEndsSilently()
{
    const QString name = QStringLiteral("zal-test-second-%1").arg(QCoreApplication::applicationPid());
    RunningCopy running(name);
    QVERIFY(running.primary());
    Biblio::setSingleInstanceName(name);
    support::ScriptedDialogs dialogs;   // no message at all: the running copy shows its window
    QVERIFY(runMain());
    QVERIFY(!MDIMenu::instance());
    QCOMPARE(running.requests(), 1);
    Biblio::setSingleInstanceName(QStringLiteral("zal-test-main-%1").arg(QCoreApplication::applicationPid()));
}

void TestMainStartup::secondStartSaysSoWhenTheRunningCopyDoesNotAnswer_data()
{
    QTest::addColumn<bool>("listens");   // the running copy listens for later copies (and does not get to answer)
    QTest::newRow("it listens, but is busy") << true;
    QTest::newRow("it never listens") << false;
}

// A running copy that holds the lock but does not answer (hung, busy for longer than the second
// start waits, or it never came to listen) will not show its window: the second start says why
// nothing opens.
void TestMainStartup::secondStartSaysSoWhenTheRunningCopyDoesNotAnswer()
{
    QFETCH(bool, listens);
    const QString name = QStringLiteral("zal-test-silent-%1").arg(QCoreApplication::applicationPid());
    sys::SingleInstance running(name);   // on this thread: it cannot answer while Main waits
    QLockFile held(running.lockFileName());
    QVERIFY(listens ? running.tryBecomePrimary() : held.tryLock(0));
    Biblio::setSingleInstanceName(name);
    {
        support::ScriptedDialogs dialogs;
        dialogs.expectMsgBox(kRunning, ui::vbOK);
        QVERIFY(runMain());
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls().first().style, ui::vbExclamation);
        QCOMPARE(dialogs.calls().first().title, QStringLiteral(" ZAL"));
    }
    QVERIFY(!MDIMenu::instance());
    Biblio::setSingleInstanceName(QStringLiteral("zal-test-main-%1").arg(QCoreApplication::applicationPid()));
}

// The names of the program's folder in the temporary and the cache folder are both taken (links
// here; another user's folders alike), and there is no runtime folder: there is no lock, so the
// program does not run, and says why, naming the folders it looked at.
void TestMainStartup::startWithoutAFolderForTheLockSaysSoAndEnds()
{
    support::TestDatabase t;
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("4"));
    QTemporaryDir temp;
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    const QString own = QStringLiteral("zal-eko-") + QString::number(::getuid());
    QVERIFY(QFile::link(elsewhere.path(), temp.filePath(own)));
    QVERIFY(QFile::link(elsewhere.path(), cache.filePath(own)));
    const QString name = QStringLiteral("zal-test-unguarded-%1").arg(QCoreApplication::applicationPid());
    {
        support::ScopedEnvironment environment;
        environment.set("TMPDIR", temp.path());
        environment.set("XDG_CACHE_HOME", cache.path());
        environment.unset("XDG_RUNTIME_DIR");
        Biblio::setSingleInstanceName(name);
        support::ScriptedDialogs dialogs;
        dialogs.expectMsgBox(QStringLiteral(" ZAL no puede asegurar que se ejecute una sola copia del programa: no tiene una "
                                            "carpeta propia donde guardar su bloqueo (%1, %2)... Imposible iniciar el programa!!!")
                                 .arg(temp.filePath(own), cache.filePath(own)),
                             ui::vbOK);
        QVERIFY(runMain());
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls().first().style, ui::vbCritical);
        QCOMPARE(dialogs.calls().first().title, QStringLiteral(" ZAL"));
    }
    QVERIFY(!MDIMenu::instance());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    Biblio::setSingleInstanceName(QStringLiteral("zal-test-main-%1").arg(QCoreApplication::applicationPid()));
}

void TestMainStartup::repairThatLostRowsSaysSoAfterStartUp_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("line");
    QTest::newRow("rows counted") << QString() << QStringList{QStringLiteral("Gastos")}
                                  << QStringLiteral("  - hasta 31 filas de la tabla Gastos");
    // The suppliers' rows and every index of theirs are gone, and the suppliers have no counter:
    // nothing tells how many there were, so the notice says what was kept.
    QTest::newRow("rows that cannot be counted")
        << QStringLiteral("INSERT INTO Proveedores (Nit, Nombre) VALUES ('12345-6', 'Uno'), ('23456-7', 'Dos'), ('34567-8', 'Tres')")
        << QStringList{QStringLiteral("Proveedores"), QStringLiteral("sqlite_autoindex_Proveedores_1"),
                       QStringLiteral("Proveedores_Nit"), QStringLiteral("Proveedores_Nit_unicode")}
        << QStringLiteral("  - de la tabla Proveedores se recuperaron 0 filas, pero no se sabe cuántas había");
}

void TestMainStartup::repairThatLostRowsSaysSoAfterStartUp()
{
    QFETCH(QString, fill);
    QFETCH(QStringList, damaged);
    QFETCH(QString, line);
    support::TestDatabase t;
    if (!fill.isEmpty())
        t.exec(fill);
    damageTable(t.path(), damaged);
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("4"));
    support::ScriptedDialogs dialogs;
    const QString notice = QStringLiteral(" Su base de datos estaba dañada y fue reparada, pero no se pudo recuperar todo:\n") + line
        + QStringLiteral("\n El archivo original, sin cambios, se guardó en:\n") + t.path() + QStringLiteral(".bak");
    dialogs.expectMsgBox(notice, ui::vbOK);
    QVERIFY(!runMain());
    QCOMPARE(dialogs.calls().size(), 1);   // said once
    QCOMPARE(dialogs.calls().first().style, ui::vbExclamation);
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
    QCOMPARE(Biblio::gPeriodo, QStringLiteral("4"));   // start-up went on to the end
    QVERIFY(QFile::exists(t.path() + QStringLiteral(".bak")));
}

void TestMainStartup::pageOfAnotherTableWhereTheMarksWereIsMended_data()
{
    QTest::addColumn<QString>("other");   // the page swapped with the marks' page, as the page statistics tell it
    QTest::newRow("a worksheet page") << QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'");
    QTest::newRow("the taxpayers' first page") << QStringLiteral("name = 'Contribuyentes' AND path = '/'");
}

// The marks' page and a page of another table changed places: the rows read as marks are no
// marks. The file is repaired and start-up goes on with it, saying that nothing was lost: the rows
// read as marks are back in their own table, and the marks are the file's own.
void TestMainStartup::pageOfAnotherTableWhereTheMarksWereIsMended()
{
    QFETCH(QString, other);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    support::corpus::buildWorksheetFile(path, 30, 30, 7u);
    const auto before = support::corpus::readRows(path);
    const QList<qint64> pages = support::corpus::pagesOf(path, other);
    QVERIFY(!pages.isEmpty());
    support::corpus::swapPages(path, support::corpus::pagesOf(path, QStringLiteral("name = 'zal_sistema'")).value(0),
                               pages.at(pages.size() / 2));
    store(QStringLiteral("DataBase"), path);
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(ui::vbOK);
    QVERIFY(!runMain());
    QCOMPARE(dialogs.calls().size(), 1);
    const QString notice = dialogs.calls().first().prompt;
    QVERIFY2(notice.startsWith(QStringLiteral(" Su base de datos estaba dañada y fue reparada.\n No se perdió ninguna fila de las tablas ")),
             qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("zal_sistema")), qPrintable(notice));
    QVERIFY(QFile::exists(path + QStringLiteral(".bak")));
    userRowsAsBefore(before, path);
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
    QCOMPARE(Biblio::gPeriodo, QStringLiteral("5"));
    // The next start opens the mended file as it is, without a word.
    MDIMenu::instance()->Unload();
    delete MDIMenu::instance();
    support::ScriptedDialogs quiet;
    QVERIFY(!runMain());
    QVERIFY(quiet.calls().isEmpty());
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
    QCOMPARE(support::plainQuery(path, QStringLiteral("SELECT clave, valor FROM zal_sistema ORDER BY clave")),
             QStringLiteral("clave|MIRVOSK\nformato|ZAL EKO"));
}

void TestMainStartup::leftoversOfAnInterruptedRepairAreRemoved_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("file sound") << false;
    QTest::newRow("file still damaged") << true;
}

// A repair killed half-way leaves its half-built copy and that copy's journal beside the file; the
// next start removes them, whether the file needs a repair or not.
void TestMainStartup::leftoversOfAnInterruptedRepairAreRemoved()
{
    QFETCH(bool, damaged);
    support::TestDatabase t;
    if (damaged)
        damageTable(t.path(), QStringLiteral("Proveedores"));
    const QByteArray before = bytesOf(t.path());
    for (const QString& leftover : {QStringLiteral(".reparando"), QStringLiteral(".reparando-journal")}) {
        QFile f(t.path() + leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before.left(3 * 4096));
    }
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("4"));
    support::ScriptedDialogs dialogs;
    if (damaged)
        dialogs.expectMsgBox(ui::vbOK);   // the repair is told
    QVERIFY(!runMain());
    QVERIFY(!QFile::exists(t.path() + QStringLiteral(".reparando")));
    QVERIFY(!QFile::exists(t.path() + QStringLiteral(".reparando-journal")));
    QCOMPARE(QFile::exists(t.path() + QStringLiteral(".bak")), damaged);
    if (!damaged)
        QCOMPARE(bytesOf(t.path()), before);
}

void TestMainStartup::fileThatIsNotDamagedIsNeverRewritten_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("another password") << QStringLiteral("UPDATE zal_sistema SET valor = 'OTRA' WHERE clave = 'clave'");
    QTest::newRow("another format") << QStringLiteral("UPDATE zal_sistema SET valor = 'OTRO' WHERE clave = 'formato'");
    QTest::newRow("not this program's file") << QStringLiteral("DROP TABLE zal_sistema");
}

void TestMainStartup::fileThatIsNotDamagedIsNeverRewritten()
{
    QFETCH(QString, sql);
    support::TestDatabase t;
    t.exec(sql);
    const QByteArray before = bytesOf(t.path());
    store(QStringLiteral("DataBase"), t.path());
    // Refused the same way at every start, and never touched.
    for (int start = 0; start < 2; ++start) {
        support::ScriptedDialogs dialogs;
        dialogs.expectMsgBox(kDamaged, ui::vbOK);
        QVERIFY(runMain());
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls().first().style, ui::vbCritical);
        QCOMPARE(bytesOf(t.path()), before);
        QCOMPARE(QDir(t.dir()).entryList(QDir::Files), QStringList{QStringLiteral("eko.mdb")});
        QVERIFY(!MDIMenu::instance());
    }
}

void TestMainStartup::busyFileIsWaitedFor()
{
    support::TestDatabase t;
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    const QByteArray before = bytesOf(t.path());
    LockHolder other(t.path());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));   // longer than one lock wait
        other.release();
    });
    support::ScriptedDialogs dialogs;   // no message at all
    const bool ended = runMain();
    releaser.join();
    QVERIFY(!ended);
    QVERIFY(MDIMenu::instance());
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files), QStringList{QStringLiteral("eko.mdb")});
    QCOMPARE(bytesOf(t.path()).size(), before.size());
}

void TestMainStartup::fileHeldThroughoutIsReportedBusy()
{
    support::TestDatabase t;
    store(QStringLiteral("DataBase"), t.path());
    const QByteArray before = bytesOf(t.path());
    LockHolder other(t.path());
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(kBusy, ui::vbOK);
    QVERIFY(runMain());
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().style, ui::vbCritical);
    other.release();
    QCOMPARE(bytesOf(t.path()), before);
    QCOMPARE(QDir(t.dir()).entryList(QDir::Files), QStringList{QStringLiteral("eko.mdb")});
}

void TestMainStartup::soundRowsUnderADamagedDefinitionOrHeader_data()
{
    QTest::addColumn<QByteArray>("text");   // found in the file; empty: the header's page size
    QTest::addColumn<int>("at");
    QTest::addColumn<char>("now");          // the byte written there (the header: its bits flipped)
    QTest::newRow("CREATE TABLE of the worksheet documents") << QByteArray("CREATE TABLE Planilla_Det") << 8 << '#';
    QTest::newRow("a bit of the header's page size") << QByteArray() << 16 << '\x20';
}

// One byte of a definition or of the header's page size, every row intact: the start-up does
// not refuse the file, it repairs it whole and says so.
void TestMainStartup::soundRowsUnderADamagedDefinitionOrHeader()
{
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(char, now);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    support::corpus::buildWorksheetFile(path, 10, 20, 7u);
    const auto before = support::corpus::readRows(path);
    QByteArray bytes = bytesOf(path);
    if (text.isEmpty()) {
        bytes[at] = char(bytes.at(at) ^ now);
    } else {
        const qsizetype found = bytes.indexOf(text);
        QVERIFY(found > 0);
        bytes[found + at] = now;
    }
    writeBytes(path, bytes);
    store(QStringLiteral("DataBase"), path);
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(ui::vbOK);
    QVERIFY(!runMain());
    QCOMPARE(dialogs.calls().size(), 1);
    QVERIFY2(dialogs.calls().first().prompt.startsWith(QStringLiteral(" Su base de datos estaba dañada y fue reparada.")),
             qPrintable(dialogs.calls().first().prompt));
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
    QCOMPARE(bytesOf(path + QStringLiteral(".bak")), bytes);
    userRowsAsBefore(before, path);
}

// One byte of a worksheet document's page changes the worksheet it belongs to: nothing on the page
// shows it, its worksheet's index entry does. Nothing is lost, yet the start-up says the row may
// not be as it was written and names the taxpayers and periods of both worksheets to check.
void TestMainStartup::rowChangedByDamageNamesTheWorksheetsToCheck()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    support::corpus::buildWorksheetFile(path, 10, 20, 7u);
    // A document of the second worksheet whose worksheet number is written in one byte.
    const qint64 row = support::plainQuery(path, QStringLiteral("SELECT max(Secuencia) FROM Planilla_Det WHERE Enc = 2")).toLongLong();
    QByteArray bytes = bytesOf(path);
    qsizetype at = -1;
    QVERIFY(row > 0 && row < 128);
    for (const qint64 page : support::corpus::pagesOf(path, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"))) {
        // The cell's number, then its record: the size of its header, the kinds of Enc (a one-byte
        // integer) and Secuencia (Null, the number itself), ..., and first among the values, Enc.
        const QByteArray cells = bytes.mid((page - 1) * 4096, 4096);
        for (qsizetype i = 0; i + 3 < cells.size() && at < 0; ++i)
            if (quint8(cells.at(i)) == row && cells.at(i + 2) == 1 && cells.at(i + 3) == 0 && quint8(cells.at(i + 1)) < 20
                && cells.at(i + 1 + quint8(cells.at(i + 1))) == 2)
                at = (page - 1) * 4096 + i + 1 + quint8(cells.at(i + 1));
    }
    QVERIFY2(at > 0, "the document's cell");
    bytes[at] = 3;
    writeBytes(path, bytes);
    QCOMPARE(support::plainQuery(path, QStringLiteral("SELECT Enc FROM Planilla_Det WHERE Secuencia = %1").arg(row)), QStringLiteral("3"));
    auto taxpayer = [&](int enc) {
        return support::plainQuery(path, QStringLiteral("SELECT c.Nit || ' ' || c.Nombre FROM Planilla_Enc e JOIN Contribuyentes c "
                                                         "ON c.\"No\" = e.Contribuyente WHERE e.\"No\" = %1").arg(enc));
    };
    const QString notice = QStringLiteral(" Su base de datos estaba dañada y fue reparada.\n"
                                          " Estas filas se leyeron de partes dañadas del archivo y pueden tener datos distintos de los guardados:\n"
                                          "  - 1 fila de la tabla Planilla_Det\n"
                                          " Revise las planillas del período 01/07/2003 - 30/06/2004 de ")
        + taxpayer(2) + QStringLiteral(", ") + taxpayer(3)
        + QStringLiteral(".\n El archivo original, sin cambios, se guardó en:\n") + path + QStringLiteral(".bak");
    store(QStringLiteral("DataBase"), path);
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(notice, ui::vbOK);
    QVERIFY(!runMain());
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().style, ui::vbExclamation);
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
}

// The program was stopped after the repaired file took the damaged one's place and before its
// notice showed: the next start tells it, and only that start.
void TestMainStartup::repairStoppedBeforeItsNoticeIsToldAtTheNextStart()
{
    support::TestDatabase t;
    damageTable(t.path(), QStringLiteral("Gastos"));
    QCOMPARE(support::dbErrorOf([&] { db::repairDatabase(t.path(), nullptr, Biblio::kConnect); }), 0);
    QVERIFY(QFile::exists(t.path() + QStringLiteral(".bak")));
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("4"));
    const QString notice = QStringLiteral(" Su base de datos estaba dañada y fue reparada, pero no se pudo recuperar todo:\n"
                                          "  - hasta 31 filas de la tabla Gastos\n"
                                          " El archivo original, sin cambios, se guardó en:\n")
        + t.path() + QStringLiteral(".bak");
    {
        support::ScriptedDialogs dialogs;
        dialogs.expectMsgBox(notice, ui::vbOK);
        QVERIFY(!runMain());
        QCOMPARE(dialogs.calls().size(), 1);
    }
    MDIMenu::instance()->Unload();
    delete MDIMenu::instance();
    support::ScriptedDialogs quiet;   // told once: the next start says nothing
    QVERIFY(!runMain());
    QVERIFY(quiet.calls().isEmpty());
    QVERIFY(MDIMenu::instance() && MDIMenu::instance()->isVisible());
}

// The program ends while the notice of a repair is on screen: the repaired file still holds the
// report then, and the next start tells it again.
void TestMainStartup::programEndedWhileTheNoticeShowsTellsItAgain()
{
    support::TestDatabase t;
    damageTable(t.path(), QStringLiteral("Gastos"));
    store(QStringLiteral("DataBase"), t.path());
    store(QStringLiteral("DefaultPer"), QStringLiteral("4"));
    const QString told = QStringLiteral(" Su base de datos estaba dañada y fue reparada");
    const QString stored = QStringLiteral("SELECT count(*) FROM zal_sistema WHERE clave = 'reparacion'");
    QString storedWhileShown;
    {
        EndWhileShown dialogs([&] { storedWhileShown = support::plainQuery(t.path(), stored); });
        dialogs.expectMsgBox(ui::vbOK);
        QVERIFY(runMain());
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(dialogs.calls().first().prompt.startsWith(told));
    }
    QCOMPARE(storedWhileShown, QStringLiteral("1"));
    if (MDIMenu* menu = MDIMenu::instance()) {
        menu->Unload();
        delete menu;
    }
    {
        support::ScriptedDialogs dialogs;
        dialogs.expectMsgBox(ui::vbOK);
        QVERIFY(!runMain());
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(dialogs.calls().first().prompt.startsWith(told));
    }
    QCOMPARE(support::plainQuery(t.path(), stored), QStringLiteral("0"));
}

// No database is configured yet, and the file chosen in the database dialog, the first thing the
// start-up shows, is damaged: the dialog's repair judges the rows of damaged pages with the forms'
// checks too, and leaves out the document whose supplier's tax id no form would save.
void TestMainStartup::repairFromTheDialogBeforeStartUpKeepsTheFormsChecks()
{
    // As in a process whose start-up has not handed the forms' checks to the repair yet.
    db::setRowRule(QStringLiteral("Planilla_Det"), [](const QVariantHash&) { return true; });
    const auto restore = qScopeGuard([] { Biblio::setRepairRules(); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    QString changed;
    tearPageWithARowTheFormsRefuse(path, &changed);
    if (QTest::currentTestFailed())
        return;
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(kInfoConfigure, ui::vbOK);
    dialogs.expectOpenFile(path);
    dialogs.expectMsgBox(ui::vbOK);   // the notice of the repair
    support::ScopedModalRunner runner(choosingTheFile());
    QVERIFY(!runMain());
    QCOMPARE(modalShows_, 1);
    QCOMPARE(setting(QStringLiteral("DataBase")), path);
    QVERIFY2(dialogs.calls().value(2).prompt.contains(QStringLiteral(" de la tabla Planilla_Det\n Estas filas se leyeron de partes dañadas")),
             qPrintable(dialogs.calls().value(2).prompt));
    QCOMPARE(support::plainQuery(path, QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE Provee = '%1'").arg(changed)), QStringLiteral("0"));
}

// A sector of a worksheet page is torn; on what is left of the page, one document's supplier tax
// id had a digit changed: a text the column takes, but no tax id the forms would save. That row
// is left out and told lost (the backup keeps it); the page's other rows are kept and told in doubt.
void TestMainStartup::rowOnATornPageThatTheFormsWouldRefuseIsLeftOut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eko.mdb"));
    QString changed;
    tearPageWithARowTheFormsRefuse(path, &changed);
    if (QTest::currentTestFailed())
        return;
    store(QStringLiteral("DataBase"), path);
    store(QStringLiteral("DefaultPer"), QStringLiteral("5"));
    support::ScriptedDialogs dialogs;
    dialogs.expectMsgBox(ui::vbOK);
    QVERIFY(!runMain());
    const QString notice = dialogs.calls().value(0).prompt;
    QVERIFY2(notice.contains(QStringLiteral(" de la tabla Planilla_Det\n Estas filas se leyeron de partes dañadas")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral(" Revise las planillas del período 01/07/2003 - 30/06/2004 de ")), qPrintable(notice));
    QCOMPARE(support::plainQuery(path, QStringLiteral("SELECT count(*) FROM Planilla_Det WHERE Provee = '%1'").arg(changed)), QStringLiteral("0"));
}

QTEST_MAIN(TestMainStartup)
#include "test_main_startup.moc"
