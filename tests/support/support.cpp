/*
 * Test fixtures: a throwaway database built from the program's schema, plain SQLite access that
 * skips the program's registrations, PDF text through pdftotext, and objects that override
 * environment variables, the settings file or the clock and undo it on destruction.
 * TestDatabase::exec opens a fresh connection per call and registers the program's SQL functions
 * on it first. plainExec and plainQuery leave those out, so they read the file as any other SQLite
 * tool would.
 */
#include "support.h"

#include "platform/db/database.h"
#include "platform/db/jet_sql.h"
#include "platform/db/schema.h"
#include "platform/system/clock.h"
#include "platform/system/settings.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <sqlite3.h>
#include <stdexcept>

namespace support {

TestDatabase::TestDatabase()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    // The file lives inside dir_, so it is deleted along with the temporary folder.
    path_ = dir_.filePath(QStringLiteral("eko.mdb"));
    QString why;
    if (!db::createDefaultDatabase(path_, &why))
        throw std::runtime_error(("cannot make test database: " + why).toStdString());
}

void TestDatabase::exec(const QString& sql) const
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open test database");
    // Registered before running the SQL so fixture statements that call the program's functions
    // behave as they do in the program.
    db::jet::registerFunctions(h);
    char* message = nullptr;
    const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // Copied before sqlite3_free because the thrown message is built only after the connection is
    // closed.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK)
        throw std::runtime_error("fixture SQL failed: " + text);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool canReadPdfText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

std::optional<QString> pdfText(const QString& pdf, bool layout)
{
    QStringList arguments;
    if (layout)
        arguments << QStringLiteral("-layout");
    arguments << pdf << QStringLiteral("-");
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), arguments);
    // Waits up to 60 seconds; a timeout, or a pdftotext that never started, gives nullopt rather
    // than partial text.
    if (!process.waitForFinished(60000))
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString plainExec(const QString& path, const QString& sql)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // An empty result means success; "error" is used when SQLite reports a failure without a
    // message.
    QString error = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : "error");
    sqlite3_free(message);
    sqlite3_close_v2(h);
    return error;
}

QString plainQuery(const QString& path, const QString& sql)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is closed here too.
        sqlite3_close_v2(h);
        return QStringLiteral("error: cannot open");
    }
    QStringList rows;
    char* message = nullptr;
    const int rc = sqlite3_exec(
        h, sql.toUtf8().constData(),
        [](void* out, int n, char** values, char**) {
            QStringList row;
            for (int i = 0; i < n; ++i)
                row << (values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("<null>"));
            static_cast<QStringList*>(out)->append(row.join(QLatin1Char('|')));
            // Returning 0 lets sqlite3_exec go on to the next row.
            return 0;
        },
        &rows, &message);
    const QString error = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK)
        return QStringLiteral("error: ") + error;
    return rows.join(QLatin1Char('\n'));
}

ScopedEnvironment::~ScopedEnvironment()
{
    // The latest first, so that a variable changed twice gets its first value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ScopedEnvironment::save(const char* name)
{
    // nullopt marks a variable that was unset, which differs from one set to an empty value.
    saved_.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                          : std::nullopt);
}

void ScopedEnvironment::set(const char* name, const QString& value)
{
    // Saved before the change, so each set or unset adds one entry, and the destructor undoes them
    // in reverse.
    save(name);
    qputenv(name, QFile::encodeName(value));
}

void ScopedEnvironment::unset(const char* name)
{
    save(name);
    qunsetenv(name);
}

TempSettings::TempSettings()
{
    path_ = dir_.filePath(QStringLiteral("settings.ini"));
    sys::setSettingsFile(path_);
}

TempSettings::~TempSettings()
{
    sys::setSettingsFile(QString());
}

FixedClock::FixedClock(const QDateTime& moment)
{
    sys::setFixedNow(moment);
}

FixedClock::~FixedClock()
{
    sys::setFixedNow(QDateTime());
}

int dbErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const db::DbError& e) {
        return e.number();
    }
    return 0;
}

} // namespace support
