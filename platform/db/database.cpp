/*
 * Opens and checks the program's SQLite database files, runs statements on them and converts
 * values between the engine's field types and what SQLite stores. Database::open opens a handle
 * through openHandle, checks the file's header, takes the exclusive lock when asked, and runs the
 * whole-file checks unless another open connection already passed them on the same file. It then
 * checks the format mark and the password in zal_sistema. Every statement goes through Statement,
 * which takes a kept prepared statement from its Connection or prepares a new one, and gives it
 * back to keepPrepared when destroyed. The Connection caches tables, columns, keyed columns and
 * Jet translations until schemaChanged or followSchema drops them. createDatabase builds a new
 * file beside its target and then renames it into place.
 */
#include "platform/db/database.h"

#include "platform/basic/basic.h"
#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace db {

namespace {
// The busy timeout, in milliseconds, that openHandle gives each new handle; setLockTimeout changes
// it only for handles opened after the call.
int g_lockTimeoutMs = 2000;

// The 16 bytes at the start of every SQLite 3 database file, closing NUL included; hasSqliteHeader
// compares them with memcmp.
const char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// Whether the file of a connection starts as a database file. Read through the connection's own
// handle on it: closing a descriptor of our own would drop every lock the process holds on the
// file (POSIX locks belong to the process), those of an exclusive open of it included.
bool hasSqliteHeader(sqlite3* h)
{
    // Every step must succeed in turn: the VFS file behind the "main" database, its size, then a
    // read of its first 16 bytes. A file shorter than 16 bytes is never taken for a database.
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    char head[16];
    return sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods
        && file->pMethods->xFileSize(file, &size) == SQLITE_OK && size >= 16 && file->pMethods->xRead(file, head, 16, 0) == SQLITE_OK
        && memcmp(head, kSqliteMagic, 16) == 0;
}

} // namespace

// The password of a connect string such as ";pwd=MIRVOSK" (key in any case); null when absent.
QString passwordOf(const QString& connect)
{
    // Each ';'-separated part is split at its first '='. The key is trimmed and compared without
    // case, and the value is everything after that '=', untrimmed, so "x;PWD=ab=c" gives "ab=c".
    // The first matching part wins, and a part that starts with '=' has no key and is skipped.
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1);
    }
    return QString();
}

// Each embedded double quote is doubled, so a"b becomes "a""b", which SQLite reads back as the
// original name.
QString quoteName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Handles that are already open keep the timeout they were given.
void setLockTimeout(int milliseconds)
{
    g_lockTimeoutMs = milliseconds;
}

QString quoteLiteral(const QString& text)
{
    return jet::quoteLiteral(text);
}

// ---------------------------------------------------------------- types and values

FieldType fieldTypeOf(const QString& declType, int* size)
{
    // Upper-cased so every test ignores case. The order of the tests matters: "VARCHAR(10)" is
    // Text of size 10, "LONGTEXT" reaches the MEMO test before the LONG one, and "DATETIME" is
    // caught by DATE before any INT test can see it.
    const QString t = declType.trimmed().toUpper();
    if (size)
        *size = 0;
    // The first parenthesised run of digits is the size, so "TEXT(14)" gives 14; a text type
    // without one gets 255.
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    if (t.startsWith(QLatin1String("TEXT")) || t.contains(QLatin1String("CHAR"))) {
        const auto m = sized.match(t);
        if (m.hasMatch()) {
            if (size)
                *size = m.captured(1).toInt();
            return FieldType::Text;
        }
        if (size)
            *size = 255;
        return FieldType::Text;
    }
    if (t.contains(QLatin1String("MEMO")) || t.contains(QLatin1String("LONGTEXT")))
        return FieldType::Memo;
    // Only the exact "INTEGER" is a Counter; "INT" and "BIGINT" fall through to Long.
    if (t == QLatin1String("INTEGER") || t.contains(QLatin1String("COUNTER")) || t.contains(QLatin1String("AUTOINCREMENT")))
        return FieldType::Counter;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return FieldType::DateTime;
    if (t.contains(QLatin1String("BIT")) || t.contains(QLatin1String("BOOL")) || t.contains(QLatin1String("YESNO")))
        return FieldType::Boolean;
    if (t.contains(QLatin1String("LONG")) || t.contains(QLatin1String("INT")) || t.contains(QLatin1String("SHORT"))
        || t.contains(QLatin1String("BYTE")))
        return FieldType::Long;
    if (t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("SINGLE")) || t.contains(QLatin1String("CURRENCY")) || t.contains(QLatin1String("NUMERIC"))
        || t.contains(QLatin1String("DECIMAL")))
        return FieldType::Double;
    // An empty or unrecognised declared type is Variant, and its values pass through nearly
    // untouched.
    return FieldType::Variant;
}

QVariant fieldValue(FieldType type, const QVariant& raw)
{
    // A stored NULL reads as a null value, whatever the column's type.
    if (raw.isNull())
        return QVariant();
    // rawValue gives SQLite integers as LongLong and reals as Double, so this tells which storage
    // class was stored.
    const bool numeric = raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double;
    switch (type) {
    case FieldType::DateTime:
        // The stored number is a day serial. A whole serial reads as a date only, and one with a
        // fraction reads as a date and time, which matches the way storedDate writes them.
        if (numeric) {
            const double serial = raw.toDouble();
            if (!basic::isDateSerial(serial))
                return raw;   // a number no date can carry stays a number
            if (serial == std::floor(serial))
                return basic::serialToDate(serial);
            return basic::serialToDateTime(serial);
        }
        return raw;
    case FieldType::Counter:
    case FieldType::Long:
        // A value that fits in an int becomes an int: 5 reads as int 5, while 3000000000 stays a
        // qlonglong.
        if (raw.typeId() == QMetaType::LongLong) {
            const qlonglong v = raw.toLongLong();
            if (v >= INT_MIN && v <= INT_MAX)
                return int(v);
            return v;
        }
        return raw;
    case FieldType::Double:
        if (numeric)
            return raw.toDouble();
        return raw;
    case FieldType::Boolean:
        // Any nonzero number reads as true, so the -1 that storedValue writes for true reads back
        // as true.
        if (numeric)
            return raw.toDouble() != 0.0;
        return raw;
    case FieldType::Text:
    case FieldType::Memo:
        if (numeric)
            return basic::CStr(raw);
        return raw;
    case FieldType::Variant:
        // For Variant columns, integers are narrowed as for Long and everything else comes back as
        // stored.
        if (raw.typeId() == QMetaType::LongLong) {
            const qlonglong v = raw.toLongLong();
            if (v >= INT_MIN && v <= INT_MAX)
                return int(v);
        }
        return raw;
    }
    return raw;
}

namespace {
// A text for a column: a NUL would hide the rest of the text from the size checks and from
// every other tool that reads the file.
QVariant storedText(const QVariant& value)
{
    // CStr turns any value into text first, so numbers stored in text columns are written as their
    // text.
    const QString text = basic::CStr(value);
    if (text.contains(QChar(0)))
        raise(err::FieldTooSmall);
    return text;
}

// The day serial of a date, a day serial or a date text; whole days are stored as integers.
QVariant storedDate(const QVariant& value)
{
    // Numbers are taken as day serials as they are; any other value goes through CDate, and an
    // invalid date it yields is refused.
    const int t = value.typeId();
    double serial = 0;
    if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Float
        || t == QMetaType::UInt || t == QMetaType::Short) {
        serial = value.toDouble();
    } else {
        const QVariant d = basic::CDate(value);
        if (d.typeId() == QMetaType::QDateTime) {
            if (!d.toDateTime().isValid())
                raise(err::ConversionError);
            serial = basic::dateTimeToSerial(d.toDateTime());
        } else {
            if (!d.toDate().isValid())
                raise(err::ConversionError);
            serial = basic::dateToSerial(d.toDate());
        }
    }
    // NaN, infinities and serials outside the range isDateSerial accepts are all refused.
    if (!std::isfinite(serial) || !basic::isDateSerial(serial))
        raise(err::ConversionError);
    // 45000.0 is stored as the integer 45000 and 45000.25 stays a real; fieldValue uses the same
    // floor test to read a date back apart from a date and time.
    if (serial == std::floor(serial))
        return qlonglong(serial);
    return serial;
}

double storedNumber(const QVariant& value)
{
    const double d = basic::CDbl(value);
    if (!std::isfinite(d))
        raise(err::ConversionError);
    return d;
}
} // namespace

// A null or invalid value stores NULL for any type. A basic::RuntimeError raised by a conversion
// on the way is reported as ConversionError.
QVariant storedValue(FieldType type, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    try {
        switch (type) {
        case FieldType::Text:
        case FieldType::Memo:
            return storedText(value);
        case FieldType::Counter:
        case FieldType::Long: {
            const double d = storedNumber(value);
            // Refused beyond the 32-bit range; within it, nearbyint under the default rounding
            // mode turns 2.5 into 2 and 3.5 into 4.
            if (std::fabs(d) > 2147483647.0)
                raise(err::ConversionError);
            return qlonglong(std::nearbyint(d));   // the engine rounds half to even here
        }
        case FieldType::Double:
            return storedNumber(value);
        case FieldType::DateTime:
            return storedDate(value);
        case FieldType::Boolean:
            // Booleans are stored as -1 for true and 0 for false; a number counts as true when it
            // is nonzero.
            if (value.typeId() == QMetaType::Bool)
                return value.toBool() ? -1 : 0;
            return storedNumber(value) != 0.0 ? -1 : 0;
        case FieldType::Variant:
            // Variant columns store dates as serials and booleans as -1/0, refuse non-finite
            // doubles and texts holding a NUL, and store everything else as given.
            if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
                return storedDate(value);
            if (value.typeId() == QMetaType::Bool)
                return value.toBool() ? -1 : 0;
            if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
                raise(err::ConversionError);
            if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
                raise(err::FieldTooSmall);
            return value;
        }
    } catch (const basic::RuntimeError&) {
        raise(err::ConversionError);
    }
    return value;
}

// ---------------------------------------------------------------- statements

namespace {
// True when what follows a statement is only blanks and semicolons.
bool onlyBlanks(const char* tail, const char* end)
{
    // Only ';', space, tab, CR and LF count as blanks; any other character after the first
    // statement makes the constructor refuse the text.
    for (const char* p = tail; p < end; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    }
    return true;
}
} // namespace

// sql_ is the text quoted in error messages, while key_ is the SQLite text the statement goes back
// under. A kept statement for the same text is used as it is and skips the checks below, since
// that text already passed them when it was first prepared.
Statement::Statement(Connection& conn, const QString& sql, const QString& shown)
    : conn_(conn), sql_(shown.isEmpty() ? sql : shown), key_(sql)
{
    if (!conn.isOpen())
        raise(err::InvalidOperation);
    stmt_ = conn.takePrepared(sql);
    if (stmt_)
        return;
    if (sql.contains(QChar(0)))
        raise(err::FieldTooSmall);   // a NUL would end the statement early (only a text can hold one)
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    // The byte length is passed so SQLite reads exactly the UTF-8 bytes, and tail is left pointing
    // just past the first statement.
    const int rc = sqlite3_prepare_v2(conn.handle(), utf8.constData(), int(utf8.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(conn.handle()));
        const int code = sqlite3_extended_errcode(conn.handle());
        // The message and the extended code are read before the finalize, and the failed statement
        // is never kept.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw mapSqliteError(code, message, conn.path(), sql_);
    }
    // prepare_v2 succeeds with no statement when the text holds none.
    if (!stmt_)
        raise(err::InvalidStatement);   // nothing but blanks, semicolons or comments
    if (tail && !onlyBlanks(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        raise(err::TextAfterStatement);   // a second statement is never run silently, nor dropped
    }
}

Statement::~Statement()
{
    // keepPrepared resets the statement and clears its bindings, then keeps it for its text or
    // finalizes it, so every statement is either reused or released.
    conn_.keepPrepared(key_, stmt_);
}

void Statement::bind(const QVariantList& values)
{
    // Parameters are 1-based: values.at(i) binds to ?(i+1). Integer types bind as int64, and a
    // bool binds as 1 or 0 here, not as -1.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt_, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt_, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                if (!std::isfinite(v.toDouble()))
                    raise(err::ConversionError);
                rc = sqlite3_bind_double(stmt_, i + 1, v.toDouble());
                break;
            // Dates go through storedValue so they bind as they are stored: whole days as
            // integers, other serials as reals.
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                const QVariant serial = storedValue(FieldType::DateTime, v);
                if (serial.typeId() == QMetaType::LongLong)
                    rc = sqlite3_bind_int64(stmt_, i + 1, serial.toLongLong());
                else
                    rc = sqlite3_bind_double(stmt_, i + 1, serial.toDouble());
                break;
            }
            // Any other value binds as its UTF-8 text; SQLITE_TRANSIENT makes SQLite copy it,
            // because the local buffer dies at the end of this block.
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            conn_.fail(rc);
    }
}

bool Statement::step()
{
    // On an error, the message and code are read first, then the statement is reset so it can be
    // kept and run again, and the error is thrown.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString message = QString::fromUtf8(sqlite3_errmsg(conn_.handle()));
    const int code = sqlite3_extended_errcode(conn_.handle());
    sqlite3_reset(stmt_);
    throw mapSqliteError(code, message, conn_.path(), sql_);
}

QVariant Statement::rawValue(int column) const
{
    // The value is chosen by the storage class in the current row, not by the declared type. Text
    // and blobs are read by their byte count, so embedded NULs are kept, and SQL NULL becomes an
    // invalid QVariant.
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                          sqlite3_column_bytes(stmt_, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                                   sqlite3_column_bytes(stmt_, column)));
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------- connection

Connection::~Connection()
{
    // close finalizes the kept statements and rolls back an open transaction before the handle is
    // closed.
    close();
}

sqlite3_stmt* Connection::takePrepared(const QString& sql)
{
    // Only an exact text match is handed out. It is removed from the list, so one statement never
    // has two users at once until keepPrepared takes it back.
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* st = it->second;
            prepared_.erase(it);
            return st;
        }
    }
    return nullptr;
}

void Connection::keepPrepared(const QString& sql, sqlite3_stmt* st)
{
    if (!st)
        return;
    // Reset and cleared before anything else, so the next taker starts with no old row and no old
    // values bound.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // A closed connection, or a text longer than 16384 characters, never has its statement kept.
    if (!handle_ || sql.size() > kPreparedTextLimit) {
        sqlite3_finalize(st);
        return;
    }
    for (const auto& [text, kept] : prepared_) {
        if (text == sql) {
            sqlite3_finalize(st);   // another of the same text is kept already
            return;
        }
    }
    // At 32 kept statements the oldest, at the front, is finalized. Each statement given back goes
    // to the back, so the ones used most recently stay.
    if (prepared_.size() >= kPreparedLimit) {
        sqlite3_finalize(prepared_.front().second);
        prepared_.erase(prepared_.begin());
    }
    prepared_.emplace_back(sql, st);
}

void Connection::finalizePrepared()
{
    // Called by schemaChanged too, so no statement prepared under old definitions is handed out
    // again.
    for (const auto& [text, st] : prepared_)
        sqlite3_finalize(st);
    prepared_.clear();
}

void Connection::close()
{
    finalizePrepared();
    if (handle_) {
        // An open workspace transaction is rolled back before the handle is closed.
        if (transactionDepth > 0)
            sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

void Connection::fail(int code, const QString& context) const
{
    // With an open handle the handle's last error gives the message and extended code; with a
    // closed one, only the generic text of code is available. The error names the file's path
    // unless a context is given.
    const QString message = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QString::fromUtf8(sqlite3_errstr(code));
    const int extended = handle_ ? sqlite3_extended_errcode(handle_) : code;
    throw mapSqliteError(extended, message, context.isEmpty() ? path_ : context);
}

int Connection::exec(const QString& sql, const QVariantList& values)
{
    // The statement may be a kept one. It is stepped to the end, and the changes of this statement
    // alone become lastChanges.
    Statement st(*this, sql);
    st.bind(values);
    while (st.step()) {
    }
    lastChanges = sqlite3_changes(handle_);
    return lastChanges;
}

void Connection::execScript(const QString& sql)
{
    if (!handle_)
        raise(err::InvalidOperation);
    char* message = nullptr;
    // sqlite3_exec runs the statements in turn and stops at the first error; its message is
    // allocated by SQLite and freed here.
    const int rc = sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        throw mapSqliteError(sqlite3_extended_errcode(handle_), text, path_);
    }
}

QVariant Connection::scalar(const QString& sql, const QVariantList& values)
{
    Statement st(*this, sql);
    st.bind(values);
    // Only the first column of the first row is returned; when there is no row the result is a
    // null QVariant.
    if (st.step())
        return st.rawValue(0);
    return QVariant();
}

void Connection::followSchema()
{
    // schema_version moves whenever any connection changes the definitions. schemaCookie_ starts
    // at -1, so the first call always drops the caches and reads them again.
    const qint64 cookie = scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    if (cookie != schemaCookie_) {
        schemaChanged();
        // SQLite reads the definitions again only when a statement that reads a table finds them
        // changed; one prepared before that would be prepared under the old ones.
        tableNames();
        schemaCookie_ = cookie;
    }
}

QStringList Connection::tableNames()
{
    if (tables_.isEmpty()) {
        // SQLite's own tables and zal_sistema are left out, and the names are sorted. The list is
        // kept until schemaChanged clears it; a file without tables queries again on every call.
        Statement st(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite%' AND name <> 'zal_sistema' ORDER BY name"));
        while (st.step())
            tables_ << st.rawValue(0).toString();
    }
    return tables_;
}

QString Connection::canonicalTable(const QString& name)
{
    // Brackets are stripped and the match ignores case, so "[isr]" returns "ISR" when the file has
    // a table spelled ISR.
    QString bare = name.trimmed();
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    for (const QString& t : tableNames()) {
        if (t.compare(bare, Qt::CaseInsensitive) == 0)
            return t;
    }
    return QString();
}

const QList<ColumnDef>& Connection::columns(const QString& table)
{
    // Cached under the lower-case name. table_info columns 1, 2, 3 and 5 are the name, declared
    // type, not-null flag and primary-key position. An absent table gives an empty list, which is
    // cached too.
    auto it = columnCache_.find(table.toLower());
    if (it != columnCache_.end())
        return it.value();
    QList<ColumnDef> cols;
    Statement st(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(table)));
    while (st.step()) {
        ColumnDef c;
        c.name = st.rawValue(1).toString();
        c.declType = st.rawValue(2).toString();
        c.notNull = st.rawValue(3).toLongLong() != 0;
        c.primaryKey = st.rawValue(5).toLongLong() != 0;
        c.type = fieldTypeOf(c.declType, &c.size);
        cols << c;
    }
    return columnCache_.insert(table.toLower(), cols).value();
}

namespace {

// A SELECT text with its whole numbers taken out: key holds \x01 where each stood (numbers in
// texts, bracketed names, date literals and names are left in). False for other statements.
bool withoutNumbers(const QString& sql, QString* key, QStringList* numbers)
{
    // \x01 marks where each number stood in the key, so a text that already holds one cannot be
    // keyed. Leading blanks and '(' are skipped before the SELECT test.
    if (sql.contains(QChar(1)))
        return false;
    qsizetype i = 0;
    while (i < sql.size() && (sql.at(i).isSpace() || sql.at(i) == QLatin1Char('(')))
        ++i;
    if (QStringView(sql).mid(i, 6).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        return false;
    key->reserve(sql.size());
    const auto isNamePart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'); };
    for (i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        QChar close;
        // Quoted texts, bracketed names and #dates# are copied whole up to their closing
        // character, or to the end of the text when it is missing, so digits inside them never
        // count as numbers.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            close = c;
        else if (c == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (c == QLatin1Char('#'))
            close = QLatin1Char('#');
        if (!close.isNull()) {
            qsizetype end = sql.indexOf(close, i + 1);
            end = end < 0 ? sql.size() : end + 1;
            key->append(QStringView(sql).mid(i, end - i));
            i = end;
            continue;
        }
        // A run of ASCII digits is a number only when neither its left nor its right neighbour is
        // a name character. "WHERE No = 15 AND t1.x = 'a5'" gives the key "WHERE No = \x01 AND
        // t1.x = 'a5'" and the numbers ["15"]; in "1.5" the '.' is a name character, so both
        // digits stay in the key.
        if (c.isDigit() && c.unicode() < 0x80 && (i == 0 || !isNamePart(sql.at(i - 1)))) {
            qsizetype end = i;
            while (end < sql.size() && sql.at(end).unicode() < 0x80 && sql.at(end).isDigit())
                ++end;
            if (end == sql.size() || !isNamePart(sql.at(end))) {
                key->append(QChar(1));
                numbers->append(sql.mid(i, end - i));
                i = end;
                continue;
            }
            key->append(QStringView(sql).mid(i, end - i));
            i = end;
            continue;
        }
        key->append(c);
        ++i;
    }
    // A SELECT without numbers also returns false; translate then translates it directly, without
    // the cache.
    return !numbers->isEmpty();
}

// What stands for the n-th number while a text is translated for the cache.
QString numberMark(qsizetype n)
{
    // All digits, with n padded to six places (n = 2 ends in "000002"), so the translator passes
    // it through as a number, which translate then checks.
    return QStringLiteral("4913000777000%1").arg(n, 6, 10, QLatin1Char('0'));
}

} // namespace

QString Connection::translate(const QString& jetSql, QVariantList* parameters)
{
    // Queries that differ only in their numbers (one per taxpayer, per worksheet) share one
    // translation; the numbers go back into it. A number translates to itself. Given
    // parameters, a number compared with (after =, <, >) goes in as a parameter instead
    // (?1, ?2, ...: the same value, as a literal of it would be): the text is then the same for
    // every taxpayer or worksheet, and its prepared statement serves them all.
    followKeys();
    QString key;
    QStringList numbers;
    if (!withoutNumbers(jetSql, &key, &numbers))
        return translateNow(jetSql);
    // The cache is keyed by the text with its numbers taken out. On a miss, each \x01 is replaced
    // by its numbered mark and the marked text is translated once.
    auto known = translations_.constFind(key);
    if (known == translations_.cend()) {
        QString marked = key;
        for (qsizetype n = 0, at = 0; n < numbers.size(); ++n) {
            at = marked.indexOf(QChar(1), at);
            const QString mark = numberMark(n);
            marked.replace(at, 1, mark);
            at += mark.size();
        }
        QString translated = translateNow(marked);
        // If any mark is not found in the translation, the text is translated directly and nothing
        // is cached.
        for (qsizetype n = 0; n < numbers.size(); ++n) {
            if (!translated.contains(numberMark(n)))
                return translateNow(jetSql);   // the translation did not carry the number as it was
        }
        // Past 512 entries the whole cache is emptied, which keeps it bounded.
        if (translations_.size() > 512)
            translations_.clear();
        known = translations_.insert(key, translated);
    }
    QString out = *known;
    // Numbers become parameters only when the caller asks for them and the text has no '?' of its
    // own, so the numbering ?1, ?2, ... cannot clash with the caller's.
    const bool bind = parameters && !jetSql.contains(QLatin1Char('?'));
    for (qsizetype n = 0; n < numbers.size(); ++n) {
        const QString mark = numberMark(n);
        // Each place a mark appears is replaced, even when the translation repeats it. The mark
        // counts as compared when the nearest character before it, spaces skipped, is '=', '<' or
        // '>'. For "... WHERE No = 15" with parameters, the mark becomes ?1 and parameters gets
        // 15; the text for 27 is then the same, and so is its prepared statement.
        for (qsizetype at = out.indexOf(mark); at >= 0; at = out.indexOf(mark, at)) {
            qsizetype before = at - 1;
            while (before >= 0 && out.at(before) == QLatin1Char(' '))
                --before;
            const bool compared = before >= 0
                && (out.at(before) == QLatin1Char('=') || out.at(before) == QLatin1Char('<') || out.at(before) == QLatin1Char('>'));
            const QString& digits = numbers.at(n);
            QString replacement = digits;
            // Runs of up to 18 digits always fit in a qlonglong; longer ones stay in the text as
            // literals.
            if (bind && compared && digits.size() <= 18) {
                parameters->append(QVariant(digits.toLongLong()));
                replacement = QLatin1Char('?') + QString::number(parameters->size());
            }
            out.replace(at, mark.size(), replacement);
            at += replacement.size();
        }
    }
    return out;
}

QString upperIndexedColumn(const QString& createIndexSql)
{
    // CREATE [UNIQUE] INDEX name ON table (upper(column)), the names bare, "quoted" or [bracketed].
    static const QRegularExpression shape(
        QStringLiteral(R"re(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:"[^"]*"|\[[^\]]*\]|\S+)\s+)re"
                       R"re(ON\s+(?:"[^"]*"|\[[^\]]*\]|[^\s(]+)\s*\(\s*upper\s*\(\s*(?:"([^"]+)"|\[([^\]]+)\]|(\w+))\s*\)\s*\)\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored at both ends, so an index with a WHERE clause or with more keys does
    // not match. CREATE INDEX ix ON "ISR" (upper("nit")) gives nit, from whichever of the quoted,
    // bracketed or bare groups matched.
    const QRegularExpressionMatch m = shape.match(createIndexSql);
    if (!m.hasMatch())
        return QString();
    for (int group = 1; group <= 3; ++group)
        if (!m.captured(group).isEmpty())
            return m.captured(group);
    return QString();
}

const QHash<QString, bool>& Connection::keyed()
{
    // Read once and kept until schemaChanged resets keyed_. Indexes on upper(column) give
    // "table.column" in lower case, and trigger names are gathered to decide uniqueness.
    if (!keyed_) {
        QHash<QString, bool> keyed;
        QSet<QString> uniqueTriggers;
        Statement st(*this, QStringLiteral("SELECT type, tbl_name, name, sql FROM sqlite_master "
                                           "WHERE type IN ('index', 'trigger') AND sql IS NOT NULL"));
        while (st.step()) {
            if (st.rawValue(0).toString() == QLatin1String("trigger")) {
                uniqueTriggers.insert(st.rawValue(2).toString().toLower());
                continue;
            }
            const QString key = upperIndexedColumn(st.rawValue(3).toString());
            if (!key.isEmpty())
                keyed.insert(st.rawValue(1).toString().toLower() + QLatin1Char('.') + key.toLower(), false);
        }
        for (auto it = keyed.begin(); it != keyed.end(); ++it) {
            const QString name = it.key();
            // isr.nit is unique when a trigger named uniq_isr_nit_ins exists; the trigger names
            // were lowered so the match ignores case.
            it.value() = uniqueTriggers.contains(QStringLiteral("uniq_") + QString(name).replace(QLatin1Char('.'), QLatin1Char('_'))
                                                 + QStringLiteral("_ins"));
        }
        keyed_ = std::move(keyed);
    }
    return *keyed_;
}

bool Connection::columnOfAnyTable(const QString& table, const QString& column,
                                  const std::function<bool(const QString& tableColumn)>& holds)
{
    // An empty table name searches every table. An unknown one resolves to an empty name, which is
    // skipped, so the answer is false.
    const QStringList tables = table.isEmpty() ? tableNames() : QStringList{canonicalTable(table)};
    for (const QString& t : tables) {
        if (!t.isEmpty() && holds(t.toLower() + QLatin1Char('.') + column.toLower()))
            return true;
    }
    return false;
}

bool Connection::isKeyedColumn(const QString& table, const QString& column)
{
    return columnOfAnyTable(table, column, [this](const QString& key) { return keyed().contains(key); });
}

Connection::FileStamp Connection::fileStamp()
{
    // data_version moves when other connections commit, and total_changes counts this connection's
    // own changes; together they tell whether any rows may have changed.
    return {scalar(QStringLiteral("PRAGMA data_version")).toLongLong(), sqlite3_total_changes64(handle_)};
}

void Connection::followKeys()
{
    // Taken before the keys are read: a change made meanwhile moves the stamp past it.
    const FileStamp stamp = fileStamp();
    // When the stamp has not moved, no key is read again.
    if (stamp == keysStamp_)
        return;
    QSet<QString> beyond;
    // Each keyed column gets one EXISTS query. The GLOB class [^ -~] matches any character outside
    // the range from space to tilde, that is, anything beyond printable ASCII.
    for (auto it = keyed().cbegin(); it != keyed().cend(); ++it) {
        const QString table = it.key().section(QLatin1Char('.'), 0, 0);
        const QString column = it.key().section(QLatin1Char('.'), 1);
        // Answered by the column's "..._unicode" index of exactly those keys.
        const QString sql = QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\" WHERE \"%2\" GLOB '*[^ -~]*')")
                                .arg(canonicalTable(table), column);
        if (scalar(sql).toLongLong() != 0)
            beyond.insert(it.key());
    }
    keysStamp_ = stamp;
    // Translations depend on this set, so they are dropped only when it actually changed.
    if (beyond != keysBeyondAscii_) {
        keysBeyondAscii_ = std::move(beyond);
        translations_.clear();
    }
}

bool Connection::holdsKeysBeyondAscii(const QString& table, const QString& column)
{
    return columnOfAnyTable(table, column, [this](const QString& key) { return keysBeyondAscii_.contains(key); });
}

bool Connection::isUniqueKeyColumn(const QString& table, const QString& column)
{
    return columnOfAnyTable(table, column, [this](const QString& key) { return keyed().value(key); });
}

// The SchemaInfo answers jet::translate's questions about the file from this connection's caches
// of tables, columns and keys.
QString Connection::translateNow(const QString& jetSql)
{
    // A column of that type in the table named, or in any table when none is.
    const auto ofType = [this](FieldType type) {
        return [this, type](const QString& table, const QString& column) {
            const QStringList tables = table.isEmpty() ? tableNames() : QStringList{canonicalTable(table)};
            for (const QString& t : tables) {
                if (t.isEmpty())
                    continue;
                for (const ColumnDef& c : columns(t)) {
                    if (c.type == type && c.name.compare(column, Qt::CaseInsensitive) == 0)
                        return true;
                }
            }
            return false;
        };
    };
    jet::SchemaInfo info;
    info.isDateColumn = ofType(FieldType::DateTime);
    info.isTextColumn = ofType(FieldType::Text);
    info.isKeyedColumn = [this](const QString& table, const QString& column) { return isKeyedColumn(table, column); };
    info.isUniqueKeyColumn = [this](const QString& table, const QString& column) { return isUniqueKeyColumn(table, column); };
    info.holdsKeysBeyondAscii = [this](const QString& table, const QString& column) {
        return holdsKeysBeyondAscii(table, column);
    };
    return jet::translate(jetSql, info);
}

// The name is inserted into the SQL as it is, so it must be a plain identifier; nesting inside
// BEGIN IMMEDIATE is left to SQLite.
void Connection::savepoint(const char* name)
{
    execScript(QStringLiteral("SAVEPOINT %1").arg(QLatin1String(name)));
}

void Connection::release(const char* name)
{
    execScript(QStringLiteral("RELEASE %1").arg(QLatin1String(name)));
}

void Connection::rollbackTo(const char* name)
{
    // ROLLBACK TO keeps the savepoint open, so RELEASE follows it. Errors are ignored, and on a
    // closed connection nothing happens.
    if (handle_) {
        const QByteArray sql = QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(QLatin1String(name)).toUtf8();
        sqlite3_exec(handle_, sql.constData(), nullptr, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- database

namespace {
sqlite3* openHandle(const QString& path, bool readOnly, bool create)
{
    sqlite3* h = nullptr;
    // Only createDatabase passes create, so an open never makes an empty file where none was.
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
        const int code = h ? sqlite3_extended_errcode(h) : rc;
        sqlite3_close_v2(h);
        throw mapSqliteError(code, message, path);
    }
    // Extended codes give mapSqliteError the finer errors. The busy timeout waits that long for a
    // lock, and the Jet functions that translated SQL calls are registered on every handle.
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_timeout(h, g_lockTimeoutMs);
    jet::registerFunctions(h);
    // A commit is on disk before it returns; a crash leaves the file as before or as after it.
    sqlite3_exec(h, "PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE; PRAGMA foreign_keys = OFF;",
                 nullptr, nullptr, nullptr);
    return h;
}

// A whole-file check costs time in proportion to the file (tens of milliseconds at a hundred
// thousand rows) and every form opens its own connection. While a connection of ours that passed
// the check on this very file (same device and inode: a repair swaps in a new one) is still open,
// a further open skips it; damage found later still surfaces as the engine's damage error.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

// The device and inode from stat; false when the file cannot be stat'ed.
bool identityOf(const QString& path, FileIdentity* id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

// Shared by every thread and guarded by the mutex. The weak_ptr lets an entry lapse once the last
// copy of its checked connection is gone, and expired entries are erased when a lookup finds them.
std::mutex checkedMutex;
std::map<FileIdentity, std::weak_ptr<Connection>> checkedFiles;

bool checkedWhileOpen(const FileIdentity& id)
{
    const std::lock_guard<std::mutex> lock(checkedMutex);
    const auto it = checkedFiles.find(id);
    if (it == checkedFiles.end())
        return false;
    if (it->second.expired()) {
        checkedFiles.erase(it);
        return false;
    }
    return true;
}

void rememberChecked(const FileIdentity& id, const std::shared_ptr<Connection>& conn)
{
    const std::lock_guard<std::mutex> lock(checkedMutex);
    // A newer check of the same file replaces the older entry.
    checkedFiles[id] = conn;
}
} // namespace

Database::Database() = default;
Database::~Database() = default;
Database::Database(const Database&) = default;
Database& Database::operator=(const Database&) = default;

Database Database::open(const QString& path, const QString& connect, bool exclusive, bool readOnly)
{
    const QFileInfo info(path);
    // Checked before any open: an empty path, a missing file or a directory is FileNotFound, and
    // an unreadable file is CannotOpen.
    if (path.trimmed().isEmpty() || !info.exists() || !info.isFile())
        raise(err::FileNotFound, path);
    if (!info.isReadable())
        raise(err::CannotOpen, path);

    // The connection keeps the absolute path, which errors name and Database::name returns.
    auto conn = std::make_shared<Connection>(openHandle(path, readOnly, false), info.absoluteFilePath());
    if (!hasSqliteHeader(conn->handle()))
        raise(err::UnrecognizedFormat, path);
    // EXCLUSIVE locking mode keeps a lock once it is taken, and the empty exclusive transaction
    // takes it now, so another holder shows up as FileInUse at once.
    if (exclusive) {
        conn->execScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        try {
            conn->execScript(QStringLiteral("BEGIN EXCLUSIVE; COMMIT;"));
        } catch (const DbError& e) {
            if (e.number() == err::Locked)
                raise(err::FileInUse, path);
            throw;
        }
    }

    QString format;
    QString password;
    try {
        FileIdentity identity;
        const bool known = identityOf(path, &identity);
        // When the identity is unknown, the checks run and are not remembered.
        if (!known || !checkedWhileOpen(identity)) {
            QVariant check;
            try {
                check = conn->scalar(QStringLiteral("PRAGMA quick_check(1)"));
            } catch (const DbError& e) {
                // The file starts as a database file, yet the engine cannot read it as one: its
                // header is damaged (a page size that is no page size), which a repair mends from
                // the pages.
                if (e.number() == err::UnrecognizedFormat)
                    raise(err::Corrupt, path);
                throw;
            }
            // quick_check(1) returns "ok" or the first problem found.
            if (check.toString() != QLatin1String("ok"))
                raise(err::Corrupt, path);
            // The engine reads a file cut short as if zeros followed where it ends, so a file whose
            // last page is cut reads without an error, with values nobody wrote.
            if (QFileInfo(path).size() % conn->scalar(QStringLiteral("PRAGMA page_size")).toLongLong() != 0)
                raise(err::Corrupt, path);
            // Nor does the quick check compare the indexes with their tables: an index with a page
            // of another in it hides rows from the searches through it, one entry changed finds
            // another worksheet's document.
            if (!definitionsAgree(*conn) || !indexesAgree(*conn))
                raise(err::Corrupt, path);
            if (known)
                rememberChecked(identity, conn);
        }
        // A file without zal_sistema is not the program's; the format mark and the password are
        // read from it next.
        if (conn->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'zal_sistema'"))
                .toLongLong() == 0)
            raise(err::UnrecognizedFormat, path);
        format = conn->scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = 'formato'")).toString();
        password = conn->scalar(QStringLiteral("SELECT valor FROM zal_sistema WHERE clave = 'clave'")).toString();
        // A page of another table's rows in the place of the marks' page (a copy gone wrong) reads
        // as no marks, or marks of no format; the marks' table then disagrees with its own index,
        // which the quick check does not look at. Such a file is damaged, not another program's.
        if (format != QLatin1String(kFileFormat)
            && conn->scalar(QStringLiteral("PRAGMA integrity_check(zal_sistema)")).toString() != QLatin1String("ok"))
            raise(err::Corrupt, path);
    } catch (const DbError& e) {
        // An open that runs into another's lock is reported as FileInUse. The errors a foreign
        // schema raises during these reads make the file UnrecognizedFormat.
        if (e.number() == err::Locked)
            raise(err::FileInUse, path);
        if (e.number() == err::Reserved || e.number() == err::TableNotFound || e.number() == err::TooFewParameters)
            raise(err::UnrecognizedFormat, path);
        throw;
    }
    if (format != QLatin1String(kFileFormat))
        raise(err::UnrecognizedFormat, path);
    // The password is compared only after the format has been accepted, so a foreign file never
    // reports a wrong password.
    if (passwordOf(connect) != password)
        raise(err::InvalidPassword);

    Database db;
    // Copies of a Database share this one Connection through the shared_ptr.
    db.conn_ = std::move(conn);
    return db;
}

bool Database::isOpen() const
{
    return conn_ && conn_->isOpen();
}

QString Database::name() const
{
    return conn_ ? conn_->path() : QString();
}

void Database::close()
{
    if (conn_)
        conn_->close();
}

void Database::execute(const QString& sql)
{
    if (!isOpen())
        raise(err::InvalidOperation);
    // followSchema runs first so the caches match the file. The translation is prepared with the
    // program's own text shown in errors, and a read-only statement that returns columns, a
    // SELECT, is refused.
    conn_->followSchema();
    const QString translated = conn_->translate(sql);
    Statement st(*conn_, translated, sql);
    if (sqlite3_stmt_readonly(st.get()) && sqlite3_column_count(st.get()) > 0)
        raise(err::ActionOnSelect);
    while (st.step()) {
    }
    conn_->lastChanges = sqlite3_changes(conn_->handle());
    // The first space-separated word decides: "  create table x" gives CREATE, which drops every
    // cached definition and kept statement.
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    if (head == QLatin1String("ALTER") || head == QLatin1String("CREATE") || head == QLatin1String("DROP"))
        conn_->schemaChanged();
}

int Database::recordsAffected() const
{
    return conn_ ? conn_->lastChanges : 0;
}

QStringList Database::tableNames() const
{
    if (!isOpen())
        raise(err::InvalidOperation);
    conn_->followSchema();
    return conn_->tableNames();
}

void Database::beginTrans()
{
    if (!isOpen())
        raise(err::InvalidOperation);
    // Only one level is allowed; a second beginTrans is refused. BEGIN IMMEDIATE takes the write
    // lock at once, so a conflict shows at the start, not at the first write.
    if (conn_->transactionDepth > 0)
        raise(err::InvalidOperation);
    conn_->execScript(QStringLiteral("BEGIN IMMEDIATE"));
    conn_->transactionDepth = 1;
}

void Database::commitTrans()
{
    if (!isOpen() || conn_->transactionDepth == 0)
        raise(err::InvalidOperation);
    conn_->execScript(QStringLiteral("COMMIT"));
    conn_->transactionDepth = 0;
}

void Database::rollback()
{
    if (!isOpen() || conn_->transactionDepth == 0)
        raise(err::InvalidOperation);
    // The depth is cleared before the ROLLBACK, whose result is not checked. The caches are
    // dropped because the rollback may have undone changes to the definitions.
    conn_->transactionDepth = 0;
    sqlite3_exec(conn_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    conn_->schemaChanged();
}

bool Database::inTransaction() const
{
    return conn_ && conn_->transactionDepth > 0;
}

// ---------------------------------------------------------------- creation

bool createDatabase(const QString& path, const QString& schemaSql, const QString& seedSql, QString* errorText)
{
    // An existing file is never replaced. errorText, when given, receives the reason for a false
    // result.
    if (QFileInfo::exists(path)) {
        if (errorText)
            *errorText = QStringLiteral("ya existe");
        return false;
    }
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // Build beside the target and move it in whole.
    const QString temp = info.absoluteFilePath() + QStringLiteral(".nuevo");
    QFile::remove(temp);
    try {
        Connection conn(openHandle(temp, false, true), temp);
        conn.execScript(QStringLiteral("BEGIN;") + schemaSql + QLatin1Char('\n') + seedSql + QStringLiteral("\nCOMMIT;"));
        conn.close();
    } catch (const DbError& e) {
        QFile::remove(temp);
        if (errorText)
            *errorText = e.description();
        return false;
    }
    // QFile::rename does not overwrite, and the target's existence is checked again, so a file
    // created meanwhile is kept and the temporary file is discarded.
    if (QFileInfo::exists(path) || !QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (errorText)
            *errorText = QStringLiteral("no se pudo crear");
        return false;
    }
    return true;
}

} // namespace db
