// What only separate processes show: copies started at the same moment (exactly one runs, the
// others reach it, wherever the lock is kept), copies started in different environments (a later
// one finds the running one), a copy that died (its lock is taken over), ending the program after
// the help window was opened (the process ends cleanly, with the code it was given), and a
// database file opened exclusively (no other process writes it while it stands).
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/system/end.h"
#include "platform/system/help.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Ended {
    int code;
};

QString uniqueName()
{
    return QStringLiteral("zal-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Where a probe may keep its lock: a temporary and a cache folder of the test's own, and a runtime
// folder when one is named.
struct Places {
    QString temp;
    QString cache;
    QString runtime = QString();
};

std::unique_ptr<QProcess> startProbe(const QStringList& args, const std::optional<Places>& places = std::nullopt)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (places) {
        env.insert(QStringLiteral("TMPDIR"), places->temp);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), places->cache);
        if (places->runtime.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), places->runtime);
    }
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(ZAL_PROCESS_PROBE), args);
    return p;
}

QString ownFolderIn(const QString& base)
{
    return base + QStringLiteral("/zal-eko-") + QString::number(::getuid());
}

// The first line the probe prints (it is flushed at once).
QString firstLine(QProcess& p)
{
    while (!p.canReadLine() && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(30000);
    return QString::fromLatin1(p.readLine()).trimmed();
}

// Puts what holds the program's name at path, as someone else may leave it in the shared temporary
// folder: "another user's folder" (open to all), "a link" (to elsewhere) or "a file". False when it
// cannot be made (only the superuser can give a folder to another user).
bool takeName(const QString& path, const QString& what, const QString& elsewhere)
{
    const QByteArray native = QFile::encodeName(path);
    if (what == QLatin1String("another user's folder"))
        return QDir().mkdir(path) && ::chmod(native.constData(), 0777) == 0
            && ::chown(native.constData(), ::getuid() + 1, gid_t(-1)) == 0;
    if (what == QLatin1String("a link"))
        return QFile::link(elsewhere, path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Starts a probe that takes part in the single-instance race under name, and reads its first word.
QString startCopy(std::unique_ptr<QProcess>& p, const QString& name, const std::optional<Places>& places)
{
    p = startProbe({QStringLiteral("instance"), name}, places);
    p->write("go\n");
    if (firstLine(*p) != QLatin1String("ready"))
        return QStringLiteral("not ready");
    return firstLine(*p);
}

// Ends a probe that runs and says how many restore requests it took.
QString endRunningCopy(QProcess& p)
{
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return QStringLiteral("still running");
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// What another process gets when it tries to write a database file: "written", "locked" or
// "failed N".
QString writeFromAnotherProcess(const QString& path)
{
    auto p = startProbe({QStringLiteral("write"), path});
    const QString line = firstLine(*p);
    p->waitForFinished(30000);
    return line;
}

} // namespace

class TestProcesses : public QObject {
    Q_OBJECT
private slots:
    void copiesStartedTogetherLeaveOneRunning_data();
    void copiesStartedTogetherLeaveOneRunning();
    void copiesWithAndWithoutARuntimeFolderMeet_data();
    void copiesWithAndWithoutARuntimeFolderMeet();
    void nameFreedInTheTemporaryFolderLetsNoSecondCopyRun_data();
    void nameFreedInTheTemporaryFolderLetsNoSecondCopyRun();
    void lockOfADeadCopyIsTakenOver();
    void withoutATemporaryFolderTheCacheFolderKeepsTheLock_data();
    void withoutATemporaryFolderTheCacheFolderKeepsTheLock();
    void endAfterHelpWindowEndsCleanly();
    void endRunsEachCleanupOnceLatestFirst();
    void exclusiveOpenKeepsOtherProcessesFromWriting_data();
    void exclusiveOpenKeepsOtherProcessesFromWriting();
};

void TestProcesses::copiesStartedTogetherLeaveOneRunning_data()
{
    QTest::addColumn<int>("copies");
    // "as they are": the test's own environment; "temporary taken": the program's name in the
    // temporary folder is a link another user left; "half with a runtime folder": every other copy
    // has a runtime folder of the user's, the others none.
    QTest::addColumn<QString>("places");
    // The race is a matter of moments: it is run several times.
    for (int round = 1; round <= 5; ++round) {
        QTest::addRow("2 copies, round %d", round) << 2 << QStringLiteral("as they are");
        QTest::addRow("8 copies, round %d", round) << 8 << QStringLiteral("as they are");
    }
    for (int round = 1; round <= 2; ++round) {
        QTest::addRow("2 copies, the temporary folder's name taken, round %d", round) << 2 << QStringLiteral("temporary taken");
        QTest::addRow("8 copies, the temporary folder's name taken, round %d", round) << 8 << QStringLiteral("temporary taken");
    }
    for (int round = 1; round <= 3; ++round) {
        QTest::addRow("2 copies, one with a runtime folder, round %d", round) << 2 << QStringLiteral("half with a runtime folder");
        QTest::addRow("8 copies, half with a runtime folder, round %d", round) << 8 << QStringLiteral("half with a runtime folder");
    }
}

void TestProcesses::copiesStartedTogetherLeaveOneRunning()
{
    QFETCH(int, copies);
    QFETCH(QString, places);
    const bool temporaryTaken = places == QLatin1String("temporary taken");
    const bool mixed = places == QLatin1String("half with a runtime folder");
    const QString name = uniqueName();
    QTemporaryDir temp;
    QTemporaryDir cache;
    QTemporaryDir runtime;   // the user's alone (0700)
    QTemporaryDir elsewhere;
    if (temporaryTaken)
        QVERIFY(QFile::link(elsewhere.path(), ownFolderIn(temp.path())));
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < copies; ++i) {
        std::optional<Places> own;
        if (temporaryTaken || mixed)
            own = Places{temp.path(), cache.path(), mixed && i % 2 == 0 ? runtime.path() : QString()};
        probes.push_back(startProbe({QStringLiteral("instance"), name}, own));
    }
    for (auto& p : probes)
        QCOMPARE(firstLine(*p), QStringLiteral("ready"));
    for (auto& p : probes)
        p->write("go\n");

    QProcess* primary = nullptr;
    int primaries = 0;
    for (auto& p : probes) {
        const QString line = firstLine(*p);
        if (line == QLatin1String("primary")) {
            ++primaries;
            primary = p.get();
        } else {
            QCOMPARE(line, QStringLiteral("secondary"));
        }
    }
    QCOMPARE(primaries, 1);
    const QString lock = firstLine(*primary);
    if (temporaryTaken)
        QCOMPARE(lock, ownFolderIn(cache.path()) + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // Every other copy ended on its own, after asking the running one to restore its window.
    for (auto& p : probes) {
        if (p.get() == primary)
            continue;
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 0);
    }
    primary->write("fin\n");
    QCOMPARE(endRunningCopy(*primary), QStringLiteral("requests %1").arg(copies - 1));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestProcesses::copiesWithAndWithoutARuntimeFolderMeet_data()
{
    QTest::addColumn<bool>("runtimeFirst");   // the copy started first is the one with a runtime folder
    QTest::newRow("the copy with a runtime folder runs") << true;
    QTest::newRow("the copy without one runs") << false;
}

// One copy started where the user's runtime folder is named (a desktop session), one where it is
// not (a terminal that lacks it), with the same home: the later one finds the running one and
// ends, whichever came first.
void TestProcesses::copiesWithAndWithoutARuntimeFolderMeet()
{
    QFETCH(bool, runtimeFirst);
    QTemporaryDir temp;
    QTemporaryDir cache;
    QTemporaryDir runtime;   // the user's alone (0700)
    const Places withRuntime{temp.path(), cache.path(), runtime.path()};
    const Places without{temp.path(), cache.path()};
    const QString name = uniqueName();

    std::unique_ptr<QProcess> first;
    QCOMPARE(startCopy(first, name, runtimeFirst ? withRuntime : without), QStringLiteral("primary"));
    QVERIFY(!firstLine(*first).isEmpty());   // its lock
    std::unique_ptr<QProcess> second;
    QCOMPARE(startCopy(second, name, runtimeFirst ? without : withRuntime), QStringLiteral("secondary"));
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(endRunningCopy(*first), QStringLiteral("requests 1"));
}

void TestProcesses::nameFreedInTheTemporaryFolderLetsNoSecondCopyRun_data()
{
    QTest::addColumn<QString>("taken");   // what holds the program's name in the temporary folder at first (see takeName)
    QTest::newRow("another user's folder") << QStringLiteral("another user's folder");
    QTest::newRow("a link") << QStringLiteral("a link");
    QTest::newRow("a file") << QStringLiteral("a file");
}

// While the program's name in the temporary folder is taken by someone else, the first copy keeps
// its lock in the user's cache folder. Once the name is freed, a second copy can make its folder
// there: it still finds the first copy, and does not run.
void TestProcesses::nameFreedInTheTemporaryFolderLetsNoSecondCopyRun()
{
    QFETCH(QString, taken);
    QTemporaryDir temp;
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    const QString own = ownFolderIn(temp.path());
    if (!takeName(own, taken, elsewhere.path()))
        QSKIP("only the superuser can give a folder to another user");
    const Places places{temp.path(), cache.path()};
    const QString name = uniqueName();

    std::unique_ptr<QProcess> first;
    QCOMPARE(startCopy(first, name, places), QStringLiteral("primary"));
    QCOMPARE(firstLine(*first), ownFolderIn(cache.path()) + QLatin1Char('/') + name + QStringLiteral(".lock"));

    // The name is freed.
    QVERIFY(taken == QLatin1String("another user's folder") ? QDir().rmdir(own) : QFile::remove(own));
    std::unique_ptr<QProcess> second;
    QCOMPARE(startCopy(second, name, places), QStringLiteral("secondary"));
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(endRunningCopy(*first), QStringLiteral("requests 1"));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestProcesses::lockOfADeadCopyIsTakenOver()
{
    const QString name = uniqueName();
    auto dead = startProbe({QStringLiteral("instance"), name});
    dead->write("go\n");
    QCOMPARE(firstLine(*dead), QStringLiteral("ready"));
    QCOMPARE(firstLine(*dead), QStringLiteral("primary"));
    QVERIFY(!firstLine(*dead).isEmpty());   // its lock
    dead->kill();   // no chance to release its lock or its socket
    QVERIFY(dead->waitForFinished(30000));

    auto next = startProbe({QStringLiteral("instance"), name});
    next->write("go\n");
    QCOMPARE(firstLine(*next), QStringLiteral("ready"));
    QCOMPARE(firstLine(*next), QStringLiteral("primary"));
    QVERIFY(!firstLine(*next).isEmpty());
    auto later = startProbe({QStringLiteral("instance"), name});
    later->write("go\n");
    QCOMPARE(firstLine(*later), QStringLiteral("ready"));
    QCOMPARE(firstLine(*later), QStringLiteral("secondary"));
    QVERIFY(later->waitForFinished(30000));
    next->closeWriteChannel();
    QVERIFY(next->waitForFinished(30000));
    QCOMPARE(QString::fromLatin1(next->readAllStandardOutput()).trimmed(), QStringLiteral("requests 1"));
}

void TestProcesses::withoutATemporaryFolderTheCacheFolderKeepsTheLock_data()
{
    QTest::addColumn<bool>("cacheTaken");   // the program's name in the cache folder is a link
    QTest::newRow("the cache folder is the user's") << false;
    QTest::newRow("the cache folder's name taken too") << true;
}

// No temporary folder (or none the user can use): the lock goes to the user's cache folder, and
// with no folder there either no copy runs unguarded.
void TestProcesses::withoutATemporaryFolderTheCacheFolderKeepsTheLock()
{
    QFETCH(bool, cacheTaken);
    QTemporaryDir dir;
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    if (cacheTaken)
        QVERIFY(QFile::link(elsewhere.path(), ownFolderIn(cache.path())));
    const QString name = uniqueName();
    auto p = startProbe({QStringLiteral("instance"), name}, Places{dir.filePath(QStringLiteral("no-existe")), cache.path()});
    p->write("go\n");
    QCOMPARE(firstLine(*p), QStringLiteral("ready"));
    if (cacheTaken) {
        QCOMPARE(firstLine(*p), QStringLiteral("unguarded"));
        QVERIFY(p->waitForFinished(30000));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        return;
    }
    QCOMPARE(firstLine(*p), QStringLiteral("primary"));
    const QString lock = ownFolderIn(cache.path()) + QLatin1Char('/') + name + QStringLiteral(".lock");
    QCOMPARE(firstLine(*p), lock);
    QVERIFY(QFileInfo::exists(lock));
    p->closeWriteChannel();
    QVERIFY(p->waitForFinished(30000));
}

void TestProcesses::endAfterHelpWindowEndsCleanly()
{
    auto p = startProbe({QStringLiteral("help-end"), QFINDTESTDATA("../../resources/ZAL.HLP")});
    QVERIFY(p->waitForFinished(60000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 3);
}

void TestProcesses::endRunsEachCleanupOnceLatestFirst()
{
    sys::setEndHook([](int code) { throw Ended{code}; });
    QStringList ran;
    sys::onEnd([&] { ran << QStringLiteral("first"); });
    sys::onEnd([&] { ran << QStringLiteral("second"); });
    auto end = [](int code) {
        try {
            sys::End(code);
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    };
    QCOMPARE(end(5), 5);
    QCOMPARE(ran, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    QCOMPARE(end(0), 0);
    QCOMPARE(ran.size(), 2);   // each ran once

    // The help window is released by the end, while the application still runs.
    sys::HelpViewer::instance().setHelpFile(QFINDTESTDATA("../../resources/ZAL.HLP"));
    sys::HelpViewer::instance().showContents();
    QPointer<QWidget> window = sys::HelpViewer::instance().window();
    QVERIFY(window);
    end(0);
    QVERIFY(!window);
    // Opened again afterwards, it works as before.
    QVERIFY(sys::HelpViewer::instance().showContents());
    QVERIFY(sys::HelpViewer::instance().isOpen());
    sys::HelpViewer::instance().close();
    sys::setEndHook({});
}

void TestProcesses::exclusiveOpenKeepsOtherProcessesFromWriting_data()
{
    QTest::addColumn<bool>("secondOpen");   // the file is opened again in this process while the first open stands
    QTest::newRow("after the check at open") << false;
    QTest::newRow("after a second open in this process, refused") << true;
}

// Closing any descriptor of a file drops every lock the process holds on it: neither the check at
// open (which reads the file's pages) nor a further open of the file may let another process in
// while an exclusive open of it stands.
void TestProcesses::exclusiveOpenKeepsOtherProcessesFromWriting()
{
    QFETCH(bool, secondOpen);
    const QString connect = QStringLiteral(";pwd=MIRVOSK");
    support::TestDatabase t;
    QCOMPARE(writeFromAnotherProcess(t.path()), QStringLiteral("written"));
    db::Database held = db::Database::open(t.path(), connect, true);
    if (secondOpen) {
        db::setLockTimeout(100);
        const auto restore = qScopeGuard([] { db::setLockTimeout(2000); });
        QCOMPARE(support::dbErrorOf([&] { db::Database::open(t.path(), connect); }), int(db::err::FileInUse));
    }
    QCOMPARE(writeFromAnotherProcess(t.path()), QStringLiteral("locked"));
    QVERIFY(held.isOpen());
    held.close();
    QCOMPARE(writeFromAnotherProcess(t.path()), QStringLiteral("written"));
}

QTEST_MAIN(TestProcesses)
#include "test_processes.moc"
