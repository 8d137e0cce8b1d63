/*
 * Builds a worksheet database, damages copies of it in reproducible ways, and measures what a
 * repair kept. buildWorksheetFile fills a new file from a seed. damages reads that file once,
 * finds its pages through SQLite's dbstat table and parses b-tree cells straight from the bytes,
 * then returns a list of Damage values, each a changed copy with the pages it touched. leafPages
 * and rowsOnSoundPages work out which rows sat on untouched pages. readRows, compare, figuresOf
 * and figuresUnlike then compare the original and a repaired file row by row and figure by figure.
 */
#include "damage_corpus.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/schema.h"
#include "worksheet/store.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>

namespace support::corpus {

namespace {

// Every page offset below assumes this page size; the "header" damage reports the file's own page
// size field against it.
constexpr int kPage = 4096;

// Owns one SQLite connection for the corpus helpers and closes it when it goes out of scope,
// including when a helper throws.
struct Raw {
    sqlite3* h = nullptr;
    // Opens read-write by default; readers pass SQLITE_OPEN_READONLY so that reading a damaged or
    // original file never writes to it.
    explicit Raw(const QString& path, int flags = SQLITE_OPEN_READWRITE)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before
            // the throw to avoid leaking it.
            sqlite3_close_v2(h);
            throw std::runtime_error("cannot open " + path.toStdString());
        }
    }
    ~Raw() { sqlite3_close_v2(h); }
    // Runs one or more statements and throws with the engine's message on the first failure, so
    // that a half-built corpus never passes silently.
    void exec(const char* sql) const
    {
        char* message = nullptr;
        if (sqlite3_exec(h, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "";
            sqlite3_free(message);
            throw std::runtime_error("corpus SQL failed: " + text);
        }
    }
    // Each row's columns as texts.
    QList<QStringList> rows(const QString& sql) const
    {
        // A statement that fails to prepare yields an empty list, not an exception; callers treat
        // that as "no rows".
        QList<QStringList> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList row;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                out << row;
            }
        }
        sqlite3_finalize(st);
        return out;
    }
    // Reads only the first column of each row as a 64-bit integer, e.g. page numbers from dbstat
    // or rowids.
    QList<qint64> numbers(const QString& sql) const
    {
        QList<qint64> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out << sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        return out;
    }
};

// A prepared INSERT with chained binders, reused for many rows by calling run after each set of
// bindings.
struct Insert {
    sqlite3_stmt* st = nullptr;
    Insert(sqlite3* h, const char* sql)
    {
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("corpus insert: ") + sqlite3_errmsg(h));
    }
    ~Insert() { sqlite3_finalize(st); }
    Insert& text(int i, const QString& v)
    {
        const QByteArray u = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because u is destroyed
        // when this call returns.
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& number(int i, qint64 v)
    {
        sqlite3_bind_int64(st, i, v);
        return *this;
    }
    Insert& real(int i, double v)
    {
        sqlite3_bind_double(st, i, v);
        return *this;
    }
    Insert& null(int i)
    {
        sqlite3_bind_null(st, i);
        return *this;
    }
    // Throws unless the step finishes; resetting and clearing the bindings afterwards means a
    // parameter the next row leaves unbound is NULL rather than the previous row's value.
    void run()
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            throw std::runtime_error(std::string("corpus insert failed: ") + sqlite3_errmsg(sqlite3_db_handle(st)));
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// A tax id of digits and its check character (modulus 11), as the catalogues keep them.
QString nitFor(qint64 n)
{
    // Weights the digits from the right by 2, 3, 4 and so on. For 1234 the sum is 4·2 + 3·3 + 2·4
    // + 1·5 = 30, and (11 − 30 % 11) % 11 = 3, giving "12343". A check of 10 is written 'K'.
    const QString digits = QString::number(n);
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits.at(digits.size() - 1 - i).digitValue() * (i + 2);
    const int check = (11 - sum % 11) % 11;
    return digits + (check == 10 ? QStringLiteral("K") : QString::number(check));
}

// Surnames used to build names; the function-local static is built once and shared by every call.
const QStringList& words()
{
    static const QStringList w{QStringLiteral("García"), QStringLiteral("López"), QStringLiteral("Pérez"),
                               QStringLiteral("Hernández"), QStringLiteral("Morales"), QStringLiteral("Castillo"),
                               QStringLiteral("Méndez"), QStringLiteral("Orellana"), QStringLiteral("Juárez"),
                               QStringLiteral("Estrada"), QStringLiteral("Cifuentes"), QStringLiteral("Barrios")};
    return w;
}

QString pick(QRandomGenerator& rng, const QStringList& list)
{
    // Draws uniformly from the list with the caller's generator, so that the same seed always
    // picks the same words.
    return list.at(int(rng.bounded(quint32(list.size()))));
}

// A value as readRows gives it; otherEncoding is set for a text that is no UTF-8.
QString valueText(sqlite3_stmt* st, int c, bool* otherEncoding = nullptr)
{
    // Prefixes every value with its storage class (i:, r:, t:, b:, n:), so the integer 5 and the
    // text '5' compare as different values.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
        return QStringLiteral("i:") + QString::number(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
        // Seventeen significant digits are enough to give back exactly the same double, so a float
        // that did not change always compares equal.
        return QStringLiteral("r:") + QString::number(sqlite3_column_double(st, c), 'g', 17);
    case SQLITE_TEXT: {
        const QByteArray bytes(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        // A stateless decoder reports an error on any invalid UTF-8 sequence in this value alone.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (utf8.hasError()) {
            if (otherEncoding)
                *otherEncoding = true;
            // Bytes that are not UTF-8 are kept one character per byte, so they still compare
            // exactly and the row can be flagged.
            return QStringLiteral("t:") + QString::fromLatin1(bytes);
        }
        return QStringLiteral("t:") + text;
    }
    case SQLITE_BLOB:
        return QStringLiteral("b:")
            + QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)).toHex());
    default:
        return QStringLiteral("n:");
    }
}

// Clamps the range to the array first, so a range past the end of a truncated copy writes only
// what exists. A null generator writes zeros; otherwise each byte is random.
void fill(QByteArray& bytes, qint64 from, qint64 length, QRandomGenerator* rng)
{
    from = std::clamp<qint64>(from, 0, bytes.size());
    length = std::clamp<qint64>(length, 0, bytes.size() - from);
    for (qint64 i = 0; i < length; ++i)
        bytes[from + i] = rng ? char(rng->bounded(256u)) : '\0';
}

// Spoils either the whole of page (1-based) or one run of 16 to 515 bytes that starts at a random
// offset and stays inside the page.
void spoilPage(QByteArray& bytes, qint64 page, QRandomGenerator& rng, bool zero, bool whole)
{
    const qint64 start = (page - 1) * kPage;
    if (whole) {
        fill(bytes, start, kPage, zero ? nullptr : &rng);
        return;
    }
    const qint64 length = 16 + rng.bounded(500u);
    // The offset is drawn below kPage − length, so the run always ends before the next page
    // starts.
    fill(bytes, start + rng.bounded(quint32(kPage - length)), length, zero ? nullptr : &rng);
}

void openPages(QFile& f)
{
    if (!f.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open " + f.fileName().toStdString());
}

// Returns fewer than kPage bytes for a page past the end of the file; writePage then throws.
QByteArray readPage(QFile& f, qint64 page)
{
    f.seek((page - 1) * kPage);
    return f.read(kPage);
}

// Throws when the data is not exactly one page or when the write comes up short, so swapPages and
// copyPage never leave a partial page behind silently.
void writePage(QFile& f, qint64 page, const QByteArray& bytes)
{
    f.seek((page - 1) * kPage);
    if (bytes.size() != kPage || f.write(bytes) != kPage)
        throw std::runtime_error("cannot write page " + std::to_string(page));
}

QString pageList(const QList<qint64>& pages)
{
    QStringList out;
    for (qint64 p : pages)
        out << QString::number(p);
    return out.join(QStringLiteral(", "));
}

// --- Cells of b-tree pages, read and changed in place ----------------------------------------------

constexpr int kSector = 512;

// The kinds of b-tree page, by their first byte.
constexpr int kIndexLeaf = 0x0A;
// SQLite's b-tree page types as given by the first byte of the page header: interior index, leaf
// table and interior table (0x0A above is leaf index).
constexpr int kIndexInner = 0x02;
constexpr int kTableLeaf = 0x0D;
constexpr int kTableInner = 0x05;

// Decodes one SQLite varint. The first eight bytes each give 7 bits, high bit meaning "more"; a
// ninth byte gives a full 8 bits. For example 0x81 0x00 reads as 128 with length 2. Length 0
// signals that the bytes ran past end.
quint64 readVarint(const uchar* p, const uchar* end, int* length)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end) {
            *length = 0;
            return 0;
        }
        if (i == 8) {
            *length = 9;
            return (v << 8) | p[i];
        }
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *length = i + 1;
            return v;
        }
    }
    return v;
}

// One value of a cell (an index entry's or a row's): its serial type, where its bytes are in the
// file, and what it holds.
struct KeyValue {
    // The serial type as stored in the record header: 0 NULL, 1–6 integers, 7 a float, 8 and 9 the
    // constants 0 and 1, 12 and above a blob (even) or a text (odd).
    qint64 type = 0;
    // Measured from the start of the file, so writeInteger and the definition damage can change
    // the value in place.
    qint64 at = 0;       // offset of its bytes in the file
    int length = 0;
    // The ordering classes follow SQLite's own ordering of values: NULL before numbers before text
    // before blobs.
    int order = 0;       // 0 Null, 1 a number, 2 a text, 3 a blob: the order of the classes
    qint64 integer = 0;
    double real = 0;
    bool isInteger = false;
    QByteArray bytes;    // a text's or blob's
};
using Key = QList<KeyValue>;

// Returns the number of bytes the serial type takes in the record body: 1, 2, 3, 4, 6 and 8 for
// types 1–6, 8 for the float, none for NULL and the two constants. Types 10 and 11 give −1, which
// cellValues rejects. From 12 up the length is (type − 12) / 2, e.g. type 19 is a 3-byte text.
int valueLength(qint64 type)
{
    static const int lengths[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10)
        return lengths[type];
    return type >= 12 ? int((type - 12) / 2) : -1;
}

// The values of the cell at cellAt on the b-tree page that starts at pageAt, of the kind given:
// an index entry's key (on an index page, leaf or inner), or a row's values (on a table's leaf
// page). None when the cell runs on to an overflow page or cannot be read.
std::optional<Key> cellValues(const QByteArray& file, qint64 pageAt, int cellAt, int kind)
{
    // pageAt is the page's offset in the file, and cell offsets are measured from there, as
    // SQLite's cell pointers are.
    const uchar* page = reinterpret_cast<const uchar*>(file.constData()) + pageAt;
    const uchar* end = page + kPage;
    if ((kind != kIndexLeaf && kind != kIndexInner && kind != kTableLeaf) || cellAt >= kPage)
        return std::nullopt;
    // An interior index cell begins with a 4-byte left-child page number before its payload size.
    const uchar* p = page + cellAt + (kind == kIndexInner ? 4 : 0);
    int n = 0;
    const quint64 payload = readVarint(p, end, &n);
    if (n == 0)
        return std::nullopt;
    p += n;
    // Table leaf cells also carry a rowid varint; it is skipped here because the caller needs only
    // the values.
    if (kind == kTableLeaf) {   // the row's number
        readVarint(p, end, &n);
        if (n == 0)
            return std::nullopt;
        p += n;
    }
    // How much of a cell a page keeps (the rest overflows).
    const quint64 local = kind == kTableLeaf ? quint64(kPage - 35) : quint64((kPage - 12) * 64 / 255 - 23);
    // The bound for an index cell is SQLite's largest local payload for index pages: (4096 − 12) ·
    // 64 / 255 − 23 = 1002 bytes. For a table leaf it is 4096 − 35 = 4061. A larger payload has
    // overflowed, so the record is incomplete on this page and is not read.
    if (payload > local || p + payload > end)
        return std::nullopt;
    const uchar* record = p;
    const uchar* recordEnd = record + payload;
    // The record header starts with its own size, which counts this varint too, so serial types
    // are read from after it up to record + headerSize.
    const quint64 headerSize = readVarint(record, recordEnd, &n);
    if (n == 0 || headerSize > payload)
        return std::nullopt;
    const uchar* type = record + n;
    const uchar* body = record + headerSize;
    Key key;
    // Builds one KeyValue for each serial type in the header while walking the body in step; any
    // value that would run past the record gives nullopt rather than a partial key.
    while (type < record + headerSize) {
        KeyValue v;
        v.type = qint64(readVarint(type, record + headerSize, &n));
        if (n == 0)
            return std::nullopt;
        type += n;
        v.length = valueLength(v.type);
        if (v.length < 0 || body + v.length > recordEnd)
            return std::nullopt;
        v.at = pageAt + (body - page);
        if (v.type == 0) {
            v.order = 0;
        } else if (v.type <= 6 || v.type == 8 || v.type == 9) {
            v.order = 1;
            v.isInteger = true;
            if (v.type == 8 || v.type == 9) {
                v.integer = v.type - 8;
            } else {
                // Stored integers are big-endian two's complement of the given width, so the
                // accumulator starts at −1 when the top bit is set. A single byte 0xFF thus reads
                // as −1 and 0x7F as 127.
                qint64 x = (body[0] & 0x80) ? -1 : 0;
                for (int i = 0; i < v.length; ++i)
                    x = qint64(quint64(x) << 8 | body[i]);
                v.integer = x;
            }
            v.real = double(v.integer);
        } else if (v.type == 7) {
            // Type 7 is an 8-byte big-endian IEEE double; its bits are assembled and then copied
            // into the double.
            v.order = 1;
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | body[i];
            std::memcpy(&v.real, &bits, sizeof bits);
        } else {
            // Odd serial types from 13 up are text and even ones from 12 up are blobs.
            v.order = v.type % 2 ? 2 : 3;
            v.bytes = QByteArray(reinterpret_cast<const char*>(body), v.length);
        }
        body += v.length;
        key << v;
    }
    return key;
}

// Compares two values the way an index in BINARY collation orders them. Integer pairs compare
// exactly; any pair with a float compares as doubles. Returns −1, 0 or 1.
int compareValue(const KeyValue& a, const KeyValue& b)
{
    if (a.order != b.order)
        return a.order < b.order ? -1 : 1;
    if (a.order == 1) {
        if (a.isInteger && b.isInteger)
            return a.integer < b.integer ? -1 : a.integer > b.integer;
        return a.real < b.real ? -1 : a.real > b.real;
    }
    if (a.order >= 2)   // every index of the program is in BINARY order
        return a.bytes < b.bytes ? -1 : a.bytes > b.bytes;
    return 0;
}

// Compares key by key; when one key is a prefix of the other, the shorter one sorts first.
int compareKeys(const Key& a, const Key& b)
{
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (const int c = compareValue(a.at(i), b.at(i)))
            return c;
    return a.size() < b.size() ? -1 : a.size() > b.size();
}

// Renders a key for damage names, e.g. (17, 'A12', 3045).
QString keyText(const Key& key)
{
    QStringList out;
    for (const KeyValue& v : key)
        out << (v.order == 0 ? QStringLiteral("NULL")
                : v.isInteger ? QString::number(v.integer)
                : v.order == 1 ? QString::number(v.real)
                               : QLatin1Char('\'') + QString::fromUtf8(v.bytes) + QLatin1Char('\''));
    return QLatin1Char('(') + out.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// An integer value written over the bytes of v, in as many bytes: false when it does not fit them.
bool fits(const KeyValue& v, qint64 x)
{
    // Only stored integers of types 1–6 have bytes to overwrite; the constant types 8 and 9 have
    // none, and floats are never rewritten.
    if (!v.isInteger || v.type < 1 || v.type > 6)
        return false;
    const int bits = 8 * v.length;
    // A width of n bits holds −2^(n−1) to 2^(n−1) − 1. For a 1-byte value that is −128 to 127, so
    // 200 does not fit; an 8-byte value always fits.
    return bits == 64 || (x >= -(qint64(1) << (bits - 1)) && x < (qint64(1) << (bits - 1)));
}

// Writes x big-endian over exactly v.length bytes at v.at, the counterpart of the decoding in
// cellValues. Callers check fits first, so no significant bits are lost.
void writeInteger(QByteArray& file, const KeyValue& v, qint64 x)
{
    for (int i = v.length - 1; i >= 0; --i) {
        file[v.at + i] = char(x & 0xff);
        x >>= 8;
    }
}

// One index page as dbstat lists it: the index's name, the table it indexes (from
// sqlite_master.tbl_name) and whether dbstat calls it a leaf.
struct IndexPage {
    qint64 page = 0;
    QString index;
    QString table;
    bool leaf = true;
};

// The cell offsets of a b-tree page (none for another page); kind receives the page's kind.
QList<int> cellsOf(const QByteArray& file, qint64 page, int* kind)
{
    // The first page starts with the file's header.
    const qint64 at = (page - 1) * kPage + (page == 1 ? 100 : 0);
    // The page type is stored before any check, so callers can tell which kind of page they were
    // given even when no cells come back.
    const uchar* p = reinterpret_cast<const uchar*>(file.constData()) + at;
    *kind = p[0];
    if (*kind != kIndexLeaf && *kind != kIndexInner && *kind != kTableLeaf && *kind != kTableInner)
        return {};
    // The cell count is big-endian at bytes 3–4 of the page header. The pointer array follows a
    // header of 8 bytes on leaves and 12 on interior pages, where the extra four bytes are the
    // right-child page number.
    const int count = p[3] << 8 | p[4];
    const int pointers = *kind == kIndexLeaf || *kind == kTableLeaf ? 8 : 12;
    QList<int> cells;
    // Stops at the end of the page, so a damaged count cannot make the loop read past it.
    for (int i = 0; i < count && at - (page - 1) * kPage + pointers + 2 * i + 1 < kPage; ++i)
        cells << (p[pointers + 2 * i] << 8 | p[pointers + 2 * i + 1]);
    return cells;
}

// Changes one entry of an index leaf page so that the page stays in order: with ghost, its row
// number to one no row of the table has; otherwise, by turns, its row number to another row's or
// its first value to a neighbour's. What was done, or nothing when no entry of the page allows it.
QString changeEntry(QByteArray& file, const IndexPage& ip, const QList<qint64>& rowids, bool ghost, bool keyFirst,
                    QRandomGenerator& rng)
{
    // Only a leaf index page with at least three entries qualifies, because each entry changed
    // must have a neighbour on both sides.
    int kind = 0;
    const QList<int> cells = cellsOf(file, ip.page, &kind);
    if (kind != kIndexLeaf || cells.size() < 3)
        return QString();
    QList<Key> keys;
    for (int cell : cells) {
        const std::optional<Key> k = cellValues(file, (ip.page - 1) * kPage, cell, kind);
        // Any entry that cannot be read or has no row number after its first value makes the whole
        // page unusable for this damage.
        if (!k || k->size() < 2)
            return QString();
        keys << *k;
    }
    QList<int> order;
    // The first and last entries are never chosen, because keepsOrder compares with both
    // neighbours on this page.
    for (int i = 1; i + 1 < keys.size(); ++i)
        order << i;
    std::shuffle(order.begin(), order.end(), rng);
    // rowids is sorted ascending (it comes from ORDER BY rowid), which is what binary_search
    // needs.
    auto exists = [&](qint64 id) { return std::binary_search(rowids.cbegin(), rowids.cend(), id); };
    for (int i : order) {
        const Key& before = keys.at(i - 1);
        const Key& key = keys.at(i);
        const Key& after = keys.at(i + 1);
        // A new value is accepted only when it fits the stored width, differs from the old one and
        // leaves the key strictly between its neighbours. The page then still looks sorted, yet no
        // longer matches the table.
        auto keepsOrder = [&](int column, qint64 x) {
            if (!fits(key.at(column), x) || x == key.at(column).integer)
                return false;
            Key changed = key;
            changed[column].integer = x;
            changed[column].real = double(x);
            return compareKeys(before, changed) < 0 && compareKeys(changed, after) < 0;
        };
        // The first value to a neighbour's, the row number kept.
        if (!ghost && keyFirst && key.size() >= 2 && key.first().isInteger) {
            // Tries the next entry's first value before the previous one's. Copying a neighbour's
            // first value can only keep strict order when the row numbers still separate the keys.
            for (const Key* n : {&after, &before}) {
                const qint64 x = n->first().integer;
                if (n->first().isInteger && keepsOrder(0, x)) {
                    const QString from = keyText(key);
                    writeInteger(file, key.first(), x);
                    Key changed = key;
                    changed[0].integer = x;
                    return QStringLiteral("%1 page %2: entry %3 reads %4").arg(ip.index).arg(ip.page).arg(from, keyText(changed));
                }
            }
        }
        // The row number to another row's, or to one no row has, near its own.
        const int last = int(key.size()) - 1;
        // The row number is the key's last value. Candidates are searched within 400 of it, never
        // below 1: existing rows for the "order" damage, missing ones for "ghost".
        const qint64 own = key.at(last).integer;
        QList<qint64> candidates;
        for (qint64 x = std::max<qint64>(1, own - 400); x <= own + 400; ++x)
            if (x != own && exists(x) != ghost && keepsOrder(last, x))
                candidates << x;
        // When no candidate keeps the order, the next shuffled entry is tried; the empty result is
        // returned only after every entry has failed.
        if (candidates.isEmpty())
            continue;
        const qint64 x = candidates.at(int(rng.bounded(quint32(candidates.size()))));
        const QString from = keyText(key);
        writeInteger(file, key.at(last), x);
        Key changed = key;
        changed[last].integer = x;
        return QStringLiteral("%1 page %2: entry %3 reads %4").arg(ip.index).arg(ip.page).arg(from, keyText(changed));
    }
    return QString();
}

// Swaps two cell pointers of an index page whose keys differ.
QString swapCells(QByteArray& file, const IndexPage& ip, QRandomGenerator& rng)
{
    // Works on leaf and interior index pages alike; on an interior page, the 12-byte header
    // changes where the pointer array begins.
    int kind = 0;
    const QList<int> cells = cellsOf(file, ip.page, &kind);
    const bool leaf = kind == kIndexLeaf;
    if ((kind != kIndexLeaf && kind != kIndexInner) || cells.size() < 2)
        return QString();
    const qint64 at = (ip.page - 1) * kPage;
    // Gives up after 20 random draws; pairs with equal keys, undecodable cells or the same index
    // are skipped, because swapping them would not break the order.
    for (int tries = 0; tries < 20; ++tries) {
        const int i = int(rng.bounded(quint32(cells.size())));
        const int j = int(rng.bounded(quint32(cells.size())));
        if (i == j)
            continue;
        const std::optional<Key> a = cellValues(file, at, cells.at(i), kind);
        const std::optional<Key> b = cellValues(file, at, cells.at(j), kind);
        if (!a || !b || compareKeys(*a, *b) == 0)
            continue;
        // Swapping the 2-byte pointers changes the order in which the cells are read, not the
        // cells themselves, so every cell still decodes but the page is out of order.
        const int pointers = int(at) + (leaf ? 8 : 12);
        std::swap(file[pointers + 2 * i], file[pointers + 2 * j]);
        std::swap(file[pointers + 2 * i + 1], file[pointers + 2 * j + 1]);
        return QStringLiteral("%1 %2 page %3: cells %4 %5 and %6 %7 swapped")
            .arg(ip.index, leaf ? QStringLiteral("leaf") : QStringLiteral("inner"))
            .arg(ip.page)
            .arg(std::min(i, j))
            .arg(keyText(i < j ? *a : *b))
            .arg(std::max(i, j))
            .arg(keyText(i < j ? *b : *a));
    }
    return QString();
}

// The same file after some editing, as another version of its pages: amounts changed, documents
// deleted and added, suppliers renamed.
QByteArray editedVersion(const QByteArray& original, const QString& scratch)
{
    {
        // Edits a scratch copy with ordinary SQL so that SQLite lays out the changed pages itself;
        // the result supplies the "another version" sectors of the torn damage.
        QFile f(scratch);
        if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size())
            throw std::runtime_error("cannot write corpus scratch file");
    }
    {
        // The scope closes the connection before the file is read back, so the committed pages are
        // in the file when it is read.
        Raw db(scratch);
        db.exec("BEGIN");
        // Every 7th amount changes, every 13th document is deleted, every 11th is copied with
        // changed fields, and every 3rd supplier name grows. Together they move and split pages,
        // so many sectors differ from the original.
        db.exec("UPDATE Planilla_Det SET Monto = round(Monto * 1.07 + 3, 2) WHERE Secuencia % 7 = 0");
        db.exec("DELETE FROM Planilla_Det WHERE Secuencia % 13 = 0");
        db.exec("INSERT INTO Planilla_Det (Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto, Galon) "
                "SELECT Enc, Provee, Tipo, Serie, NoDoc || '9', Fecha + 1, Gasto, Monto + 10, Galon FROM Planilla_Det "
                "WHERE Secuencia % 11 = 0");
        db.exec("UPDATE Proveedores SET Nombre = substr(Nombre || ' Hnos.', 1, 50) WHERE rowid % 3 = 0");
        db.exec("COMMIT");
    }
    QFile f(scratch);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(scratch);
    return bytes;
}

// The original with rows another tool wrote, and the pages its damage is dealt to: the leaf pages
// of the worksheet rows and of the catalogues with a tax id, and the index pages.
struct ForeignFile {
    // The page lists are taken from the edited scratch file, so they match bytes and not the
    // unedited original.
    QByteArray bytes;
    QList<qint64> worksheetLeaves, catalogueLeaves, indexes;
};

// Copies the original to the scratch path, writes the foreign rows into it, looks up its pages
// through dbstat, then reads the bytes and deletes the scratch file.
ForeignFile foreignFile(const QByteArray& original, const QString& scratch)
{
    {
        QFile f(scratch);
        if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size())
            throw std::runtime_error("cannot write corpus scratch file");
    }
    writeForeignRows(scratch);
    ForeignFile out;
    out.worksheetLeaves = pagesOf(scratch, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'leaf'"));
    out.catalogueLeaves = pagesOf(scratch, QStringLiteral("name IN ('Contribuyentes', 'Proveedores') AND pagetype = 'leaf'"));
    out.indexes = pagesOf(scratch, QStringLiteral("name IN (SELECT name FROM sqlite_master WHERE type = 'index')"));
    QFile f(scratch);
    f.open(QIODevice::ReadOnly);
    out.bytes = f.readAll();
    f.close();
    QFile::remove(scratch);
    // Throws when any of the three page lists is empty, because each foreign variant draws a page
    // from one of them.
    if (out.worksheetLeaves.isEmpty() || out.catalogueLeaves.isEmpty() || out.indexes.isEmpty())
        throw std::runtime_error("corpus original too small");
    return out;
}

// Where each CREATE text of the table of tables is in the file, and the text: the last value of
// each row on the table's leaf pages (an old text left in a page's free space is no definition).
struct Definition {
    // The absolute file offset of the first byte of the CREATE text, so one of its characters can
    // be rewritten in place.
    qint64 at = 0;
    QByteArray text;
};

// Only leaf table pages are examined, and only cells whose last value is a text starting with
// "CREATE " count, so interior pages and index pages contribute nothing.
QList<Definition> definitionsIn(const QByteArray& file, const QList<qint64>& pages)
{
    QList<Definition> out;
    for (qint64 page : pages) {
        int kind = 0;
        const QList<int> cells = cellsOf(file, page, &kind);
        if (kind != kTableLeaf)
            continue;
        for (int cell : cells) {
            const std::optional<Key> row = cellValues(file, (page - 1) * kPage, cell, kind);
            if (row && !row->isEmpty() && row->last().order == 2 && row->last().bytes.startsWith("CREATE "))
                out << Definition{row->last().at, row->last().bytes};
        }
    }
    return out;
}

} // namespace

// Starts from the program's default schema, then inserts every row in a single transaction with a
// generator seeded by seed, so the same arguments always produce the same rows.
void buildWorksheetFile(const QString& path, int taxpayers, int documentsEach, quint32 seed)
{
    QString why;
    if (!db::createDefaultDatabase(path, &why))
        throw std::runtime_error("cannot make corpus file: " + why.toStdString());
    QRandomGenerator rng(seed);
    Raw db(path);
    db.exec("BEGIN");
    // At least 50 suppliers, otherwise one and a half per taxpayer: with 10 taxpayers that is 50,
    // with 100 it is 150.
    const int suppliers = std::max(50, taxpayers * 3 / 2);
    {
        Insert ins(db.h, "INSERT INTO Proveedores (Nit, Nombre) VALUES (?, ?)");
        for (int s = 1; s <= suppliers; ++s)
            ins.text(1, nitFor(300000 + s * 37)).text(2, QStringLiteral("Distribuidora %1 %2, S.A.").arg(pick(rng, words())).arg(s)).run();
    }
    {
        Insert ins(db.h, "INSERT INTO Contribuyentes (Nit, Nombre, Calle, Casa, Apto, Zona, ColoniaB, Depto, Muni, Tel, Fax, "
                         "APostal, Mail, NPat, NomPat) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int c = 1; c <= taxpayers; ++c) {
            ins.text(1, nitFor(1000000 + c * 7919))
                .text(2, QStringLiteral("%1 %2 %3").arg(pick(rng, words()), pick(rng, words())).arg(c))
                .text(3, QStringLiteral("%1a. Avenida").arg(1 + rng.bounded(20u)))
                .text(4, QStringLiteral("%1-%2").arg(rng.bounded(30u)).arg(rng.bounded(99u)))
                .text(5, c % 5 == 0 ? QStringLiteral("B") : QString())
                .text(6, QString::number(1 + rng.bounded(21u)))
                .text(7, QStringLiteral("Colonia %1").arg(pick(rng, words())))
                .text(8, QStringLiteral("Norvalia"))
                .text(9, QStringLiteral("Villa Ostrén"))
                .text(10, QString::number(22000000 + rng.bounded(9999999u)))
                .null(11)
                .null(12)
                .text(13, QStringLiteral("usuario%1@correo.tolvania").arg(c))
                .text(14, nitFor(500000 + (c % 40) * 101))
                .text(15, QStringLiteral("Empresa %1, S.A.").arg(pick(rng, words())))
                .run();
        }
    }
    {
        Insert enc(db.h, "INSERT INTO Planilla_Enc (Contribuyente, Periodo) VALUES (?, ?)");
        Insert det(db.h, "INSERT INTO Planilla_Det (Enc, Provee, Tipo, Serie, NoDoc, Fecha, Gasto, Monto, Galon) "
                         "VALUES (?,?,?,?,?,?,?,?,?)");
        // Counts the headers inserted so far and uses that count as each document's Enc, one
        // header per taxpayer for period 5.
        qint64 header = 0;
        for (int c = 1; c <= taxpayers; ++c) {
            enc.number(1, c).number(2, 5).run();
            ++header;
            for (int d = 1; d <= documentsEach; ++d) {
                const int kind = int(rng.bounded(10u));
                const QString tipo = kind < 7 ? QStringLiteral("0") : kind < 9 ? QStringLiteral("11") : QStringLiteral("7");
                const bool fuel = rng.bounded(6u) == 0;
                det.number(1, header)
                    .text(2, nitFor(300000 + (1 + rng.bounded(quint32(suppliers))) * 37))
                    .text(3, tipo);
                if (tipo == QLatin1String("7"))
                    det.null(4);
                else
                    det.text(4, QStringLiteral("A%1").arg(rng.bounded(50u)));
                det.text(5, QString::number(100000 + rng.bounded(900000u)))
                    .number(6, 37803 + rng.bounded(365u))
                    .number(7, fuel ? 24 + rng.bounded(8u) : 1 + rng.bounded(23u))
                    .real(8, double(rng.bounded(5000000u)) / 100.0);
                // About one document in six is fuel. Only fuel gets a price per gallon and an
                // expense kind from 24 to 31; the rest get 1 to 23 and a NULL Galon.
                if (fuel)
                    det.real(9, 20.0 + double(rng.bounded(1000u)) / 100.0);
                else
                    det.null(9);
                det.run();
            }
        }
    }
    // Some documents are deleted again: the numbers have gaps, as in a file that was used.
    db.exec(QStringLiteral("DELETE FROM Planilla_Det WHERE Secuencia % 97 = %1").arg(seed % 97).toUtf8().constData());
    {
        Insert isr(db.h, "INSERT INTO ISR (Nit, Cas16, Cas17, NomPat2, NitPat2, Cas18, Cas19, Cas22) VALUES (?,?,?,?,?,?,?,?)");
        // The first quarter of the taxpayers get ISR rows; their ids use the same formula as in
        // Contribuyentes, so they match existing taxpayers.
        for (int c = 1; c <= taxpayers / 4; ++c)
            isr.text(1, nitFor(1000000 + c * 7919))
                .text(2, QString::number(50000 + rng.bounded(100000u)))
                .text(3, QString::number(rng.bounded(5000u)))
                .text(4, QStringLiteral("Empresa %1, S.A.").arg(pick(rng, words())))
                .text(5, nitFor(500000 + c))
                .text(6, QString::number(rng.bounded(9000u)))
                .text(7, QString::number(rng.bounded(9000u)))
                .text(8, QString::number(rng.bounded(9000u)))
                .run();
    }
    db.exec("COMMIT");
}

// Writes into the file at path the kinds of rows a tool other than the program might leave, all in
// one transaction.
void writeForeignRows(const QString& path)
{
    Raw db(path);
    db.exec("BEGIN");
    // A script's numbering, a price per gallon of 0 on documents that are no fuel, and a series
    // written as a blob cast to text (the bytes as they are: "Nº 1" in Latin-1). Every few rows,
    // so that most leaf pages hold some of each.
    db.exec("UPDATE Planilla_Det SET NoDoc = 'A' || NoDoc WHERE Secuencia % 19 = 1");
    db.exec("UPDATE Planilla_Det SET Galon = 0.0 WHERE Galon IS NULL AND Secuencia % 13 = 5");
    db.exec("UPDATE Planilla_Det SET Serie = CAST(x'4EBA2031' AS TEXT) WHERE Serie IS NOT NULL AND Secuencia % 23 = 7");
    // Suppliers' names with accents, written as Latin-1 bytes through the C API.
    const QList<QStringList> suppliers = db.rows(QStringLiteral("SELECT rowid, Nombre FROM Proveedores WHERE rowid % 4 = 1"));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.h, "UPDATE Proveedores SET Nombre = ? WHERE rowid = ?", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("corpus foreign rows: ") + sqlite3_errmsg(db.h));
    for (const QStringList& row : suppliers) {
        const QString name = row.value(1);
        // Names made only of ASCII are skipped, because their Latin-1 bytes are already valid
        // UTF-8 and would not differ from what the program writes.
        if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
            continue;
        const QByteArray latin1 = name.toLatin1();
        // Binding the Latin-1 bytes as text stores bytes that are not valid UTF-8; valueText later
        // flags exactly these values.
        sqlite3_bind_text(st, 1, latin1.constData(), int(latin1.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, row.value(0).toLongLong());
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        // The statement is reset after each row so it can be reused, and finalized before the
        // throw so it is not leaked on failure.
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            throw std::runtime_error(std::string("corpus foreign rows: ") + sqlite3_errmsg(db.h));
        }
    }
    sqlite3_finalize(st);
    db.exec("COMMIT");
}

// Reads the whole file and uses dbstat only to list each table's leaf pages. Rowids and overflow
// chains are then parsed from the raw bytes, so the result reflects what is actually in the file.
QList<LeafPage> leafPages(const QString& path)
{
    QList<LeafPage> out;
    QByteArray file;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        file = f.readAll();
    }
    const qint64 pages = file.size() / kPage;
    const Raw db(path, SQLITE_OPEN_READONLY);
    for (const QStringList& row : db.rows(QStringLiteral(
             "SELECT d.pageno, d.name FROM dbstat d JOIN sqlite_master m ON m.name = d.name "
             "WHERE m.type = 'table' AND d.pagetype = 'leaf' AND d.pageno > 1 ORDER BY d.pageno"))) {
        LeafPage leaf;
        leaf.page = row.at(0).toLongLong();
        leaf.table = row.at(1);
        int kind = 0;
        const QList<int> cells = cellsOf(file, leaf.page, &kind);
        if (kind != kTableLeaf)
            continue;
        const qint64 at = (leaf.page - 1) * kPage;
        const uchar* page = reinterpret_cast<const uchar*>(file.constData()) + at;
        for (int cell : cells) {
            // A cell pointer past the page, as damage can produce, is skipped instead of being
            // read outside the page.
            if (cell >= kPage)
                continue;
            const uchar* p = page + cell;
            int n = 0;
            const quint64 payload = readVarint(p, page + kPage, &n);
            p += n;
            const qint64 rowid = qint64(readVarint(p, page + kPage, &n));
            p += n;
            leaf.rows << rowid;
            // A cell larger than a page keeps runs on to a chain of overflow pages: how much of it
            // the page keeps, as SQLite reckons it, then the number of the first page of the chain.
            constexpr quint64 usable = kPage;
            // SQLite keeps up to 4061 bytes locally. Above that it keeps least + (payload − least)
            // % 4092 bytes, falling back to least (489) when that sum is too large. A 5000-byte
            // payload, for example, keeps 489 + 4511 % 4092 = 908 bytes, and the rest goes to one
            // overflow page.
            constexpr quint64 most = usable - 35;
            if (payload <= most)
                continue;
            constexpr quint64 least = (usable - 12) * 32 / 255 - 23;
            quint64 local = least + (payload - least) % (usable - 4);
            if (local > most)
                local = least;
            // The 4-byte big-endian number of the first overflow page follows the bytes kept
            // locally; when it would lie past the page, the row is recorded without a chain.
            const uchar* next = p + local;
            if (next + 4 > page + kPage)
                continue;
            qint64 chain = qint64(next[0]) << 24 | next[1] << 16 | next[2] << 8 | next[3];
            QList<qint64>& chainPages = leaf.overflow[rowid];
            // Each overflow page holds a 4-byte next-page number and 4092 payload bytes. The walk
            // stops at page 0, at a number past the file, when the payload is used up, or after as
            // many pages as the file has, so a looping chain in a damaged file cannot run forever.
            for (quint64 left = payload - local; chain > 0 && chain <= pages && left > 0 && chainPages.size() < pages;) {
                chainPages << chain;
                const uchar* o = reinterpret_cast<const uchar*>(file.constData()) + (chain - 1) * kPage;
                left -= std::min<quint64>(left, usable - 4);
                chain = qint64(o[0]) << 24 | o[1] << 16 | o[2] << 8 | o[3];
            }
        }
        out << leaf;
    }
    return out;
}

// Gives every table with a leaf page an entry, even when all of its pages were damaged; a table
// that is present but empty therefore means "no sound rows", not "no table".
QMap<QString, QSet<qint64>> rowsOnSoundPages(const QList<LeafPage>& leaves, const QList<qint64>& damaged)
{
    const QSet<qint64> touched(damaged.cbegin(), damaged.cend());
    QMap<QString, QSet<qint64>> out;
    for (const LeafPage& leaf : leaves) {
        QSet<qint64>& sound = out[leaf.table];
        if (touched.contains(leaf.page))
            continue;
        // A row whose cell runs on to overflow pages is sound only with all of them.
        for (qint64 r : leaf.rows) {
            const QList<qint64> chain = leaf.overflow.value(r);
            if (std::none_of(chain.cbegin(), chain.cend(), [&](qint64 p) { return touched.contains(p); }))
                sound.insert(r);
        }
    }
    return out;
}

QStringList userTables()
{
    // The program's user tables by name. Unlike readRows, which asks sqlite_master, this list does
    // not depend on the state of the file.
    return {QStringLiteral("Contribuyentes"), QStringLiteral("Proveedores"), QStringLiteral("Gastos"), QStringLiteral("Periodos"),
            QStringLiteral("Planilla_Enc"), QStringLiteral("Planilla_Det"), QStringLiteral("ISR")};
}

// Reads every table that sqlite_master lists, other than SQLite's own, keyed by rowid, with each
// value rendered by valueText. A table whose scan stops before SQLITE_DONE, as a damaged b-tree
// can cause, is left out rather than returned in part.
QMap<QString, Rows> readRows(const QString& path, QMap<QString, QSet<qint64>>* otherEncoding)
{
    QMap<QString, Rows> out;
    Raw db(path, SQLITE_OPEN_READONLY);
    QStringList tables;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.h, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'", -1,
                               &st, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    for (const QString& table : tables) {
        QStringList columns;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.h, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8().constData(), -1, &st, nullptr)
            == SQLITE_OK) {
            QStringList all;
            QString alias;
            int keys = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
                all << name;
                // Column 5 of table_info is the column's position in the primary key. A single
                // INTEGER key column is the rowid itself; it is left out below, because it is
                // already read as rowid.
                if (sqlite3_column_int(st, 5) > 0) {
                    ++keys;
                    if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                        alias = name;
                }
            }
            for (const QString& c : all)
                if (keys != 1 || c != alias)
                    columns << QStringLiteral("\"%1\"").arg(c);
        }
        sqlite3_finalize(st);
        Rows rows;
        QSet<qint64> foreign;
        const QString sql = QStringLiteral("SELECT rowid, %1 FROM \"%2\"").arg(columns.join(QLatin1Char(',')), table);
        bool whole = false;
        if (sqlite3_prepare_v2(db.h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                QStringList values;
                bool other = false;
                for (int c = 1; c <= columns.size(); ++c)
                    values << valueText(st, c, &other);
                // Column 0 is the rowid, so the values start at column 1 and line up with the
                // names in columns.
                rows.insert(sqlite3_column_int64(st, 0), values);
                if (other)
                    foreign.insert(sqlite3_column_int64(st, 0));
            }
            whole = rc == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        if (whole) {
            out.insert(table, rows);
            if (otherEncoding && !foreign.isEmpty())
                otherEncoding->insert(table, foreign);
        }
    }
    return out;
}

namespace {
// Each kind's share of a corpus.
const QList<QPair<QString, int>>& shares()
{
    // The weights add up to 344, so with every kind asked a corpus of 344 gives each kind exactly
    // its share.
    static const QList<QPair<QString, int>> list{
        {QStringLiteral("cut"), 60},   {QStringLiteral("random"), 50},  {QStringLiteral("zeroed"), 40},
        {QStringLiteral("schema"), 15}, {QStringLiteral("marks"), 10},  {QStringLiteral("inner"), 15},
        {QStringLiteral("sequence"), 8}, {QStringLiteral("index"), 12}, {QStringLiteral("torn"), 30},
        {QStringLiteral("bytes"), 30},  {QStringLiteral("order"), 20},  {QStringLiteral("swapped"), 15},
        {QStringLiteral("ghost"), 12},  {QStringLiteral("definition"), 10}, {QStringLiteral("header"), 5},
        {QStringLiteral("foreign"), 12}};
    return list;
}
} // namespace

const QStringList& damageKinds()
{
    // Built once from shares(), so the kinds always come in the same order as their shares.
    static const QStringList kinds = [] {
        QStringList out;
        for (const auto& share : shares())
            out << share.first;
        return out;
    }();
    return kinds;
}

// Adds the shares of the kinds asked, e.g. "cut" and "header" alone give 65; a kind not in
// shares() adds nothing.
int fullCorpusSize(const QStringList& kinds)
{
    int size = 0;
    for (const auto& [kind, share] : shares())
        if (kinds.contains(kind))
            size += share;
    return size;
}

// Returns count damaged copies of the file at originalPath, split among the asked kinds in
// proportion to their shares. The same file, count, seed and kinds always produce the same
// damages, because every random choice draws from one generator seeded with seed.
QList<Damage> damages(const QString& originalPath, int count, quint32 seed, const QStringList& asked)
{
    const QByteArray original = [&] {
        QFile f(originalPath);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read corpus original");
        return f.readAll();
    }();
    // Counts whole pages; a partial page at the end of the file is never chosen.
    const qint64 pages = original.size() / kPage;
    const QList<qint64> inner = pagesOf(originalPath, QStringLiteral("name = 'Planilla_Det' AND pagetype = 'internal'"));
    const QList<qint64> marks = pagesOf(originalPath, QStringLiteral("name IN ('zal_sistema', 'sqlite_autoindex_zal_sistema_1')"));
    const QList<qint64> sequence = pagesOf(originalPath, QStringLiteral("name = 'sqlite_sequence'"));
    const QList<qint64> indexes = pagesOf(originalPath, QStringLiteral("name IN (SELECT name FROM sqlite_master WHERE type = 'index')"));
    // Every kind that draws a page needs these lists, so a file too small to have them stops the
    // corpus here instead of failing in the middle.
    if (inner.isEmpty() || marks.isEmpty() || sequence.isEmpty() || indexes.isEmpty())
        throw std::runtime_error("corpus original too small");
    // Pages of tables and indexes past the first, the pages of each index with its table, the
    // row numbers of each table, the pages of the table of tables.
    const QList<qint64> treePages = pagesOf(originalPath, QStringLiteral("pageno > 1 AND pagetype IN ('leaf', 'internal')"));
    const QList<qint64> schemaPages = pagesOf(originalPath, QStringLiteral("name IN ('sqlite_schema', 'sqlite_master')"));
    QList<IndexPage> indexPages;
    QHash<QString, QList<qint64>> rowids;
    {
        const Raw db(originalPath, SQLITE_OPEN_READONLY);
        for (const QStringList& row : db.rows(QStringLiteral(
                 "SELECT d.pageno, d.name, m.tbl_name, d.pagetype FROM dbstat d JOIN sqlite_master m ON m.name = d.name "
                 "WHERE m.type = 'index' ORDER BY d.pageno")))
            indexPages << IndexPage{row.at(0).toLongLong(), row.at(1), row.at(2), row.at(3) == QLatin1String("leaf")};
        // Each table's rowids are read once, in ascending order, for changeEntry's binary search.
        for (const IndexPage& ip : indexPages)
            if (!rowids.contains(ip.table))
                rowids.insert(ip.table, db.numbers(QStringLiteral("SELECT rowid FROM \"%1\" ORDER BY rowid").arg(ip.table)));
    }

    // Shares of each kind, out of the count.
    QList<QString> kinds;
    // The max keeps the division safe when none of the asked kinds has a share.
    const int total = std::max(1, fullCorpusSize(asked));
    for (const auto& [kind, share] : shares()) {
        if (!asked.contains(kind))
            continue;
        // Each kind gets at least one copy and otherwise floor(count · share / total). With count
        // 100 and every kind asked, "cut" gets 6000 / 344 = 17 and "header" gets 1.
        const int n = std::max(1, int(qint64(count) * share / total));
        for (int i = 0; i < n; ++i)
            kinds << kind;
    }
    // The rounding down usually leaves fewer than count, so the rest are copies of the first kind
    // asked; when the minimum of one per kind overshoots, mid drops the kinds that come last in
    // shares() order.
    while (kinds.size() < count)
        kinds << asked.first();
    kinds = kinds.mid(0, count);
    // The edited and foreign files are built only when a kind needs them. Both are built before
    // the generator is seeded, so they use none of its draws.
    const QByteArray version = kinds.contains(QStringLiteral("torn"))
        ? editedVersion(original, originalPath + QStringLiteral(".version"))
        : QByteArray();
    const ForeignFile foreign = kinds.contains(QStringLiteral("foreign"))
        ? foreignFile(original, originalPath + QStringLiteral(".foreign"))
        : ForeignFile();

    QRandomGenerator rng(seed);
    QList<Damage> out;
    // The number of cuts splits the file into that many stretches, and n below is each copy's
    // index among copies of its own kind.
    const int cuts = int(std::count(kinds.cbegin(), kinds.cend(), QStringLiteral("cut")));
    QHash<QString, int> seen;
    for (const QString& kind : kinds) {
        // n picks which variant a copy gets and where a cut falls; it counts up separately for
        // each kind.
        const int n = seen[kind]++;
        Damage d;
        d.kind = kind;
        d.bytes = original;
        if (kind == QLatin1String("cut")) {
            // One cut in each of as many equal stretches of the file, half of them on a page edge.
            const qint64 span = original.size() - 2 * kPage;
            // The first two pages are never cut. Cut n falls in the n-th of cuts equal stretches
            // of what remains, at a random point inside it.
            qint64 at = 2 * kPage + span * n / cuts + rng.bounded(quint32(std::max<qint64>(1, span / cuts)));
            // Even cuts are moved back to a page edge. A cut at 20000 becomes 16384, for example,
            // so page 5 is the first one missing, while an odd cut at 20000 leaves page 5 in part.
            if (n % 2 == 0)
                at -= at % kPage;
            d.bytes.truncate(at);
            // The page that holds the cut and every later page are listed as damaged, since each
            // is either missing or incomplete.
            for (qint64 p = at / kPage + 1; p <= pages; ++p)
                d.pages << p;
            d.name = QStringLiteral("cut at %1").arg(at);
        } else if (kind == QLatin1String("random") || kind == QLatin1String("zeroed")) {
            const bool zero = kind == QLatin1String("zeroed");
            QList<qint64> chosen;
            // Between one and five distinct pages from 2 up to the last; the header page is left
            // to the "schema" and "header" kinds.
            const int k = 1 + int(rng.bounded(5u));
            while (chosen.size() < k) {
                const qint64 p = 2 + rng.bounded(quint32(pages - 1));
                if (!chosen.contains(p))
                    chosen << p;
            }
            std::sort(chosen.begin(), chosen.end());
            // A zeroed copy always loses whole pages; a random copy, by a coin toss, either whole
            // pages or one run of bytes in each.
            const bool whole = zero || rng.bounded(2u) == 0;
            for (qint64 p : chosen)
                spoilPage(d.bytes, p, rng, zero, whole);
            d.pages = chosen;
            d.name = QStringLiteral("%1 %2 page(s) %3 (%4)")
                         .arg(kind, QString::number(k), whole ? QStringLiteral("whole") : QStringLiteral("in part"), pageList(chosen));
        } else if (kind == QLatin1String("schema")) {
            // The first page: the file's header (100 bytes) and the root of the table of tables.
            d.pages = {1};
            // Five variants in turn: random bytes after the header, zeros after the header,
            // garbage after the header, zeros including the header, or one changed byte.
            switch (n % 5) {
            case 0: {
                const qint64 length = 64 + rng.bounded(900u);
                // The run of 64 to 963 bytes starts after the 100-byte header and ends inside page
                // 1.
                fill(d.bytes, 100 + rng.bounded(quint32(kPage - 100 - length)), length, &rng);
                d.name = QStringLiteral("schema page: %1 random bytes").arg(length);
                break;
            }
            case 1:
                fill(d.bytes, 100, kPage - 100, nullptr);
                d.name = QStringLiteral("schema page zeroed past the header");
                break;
            case 2:
                fill(d.bytes, 100, kPage - 100, &rng);
                d.name = QStringLiteral("schema page random past the header");
                break;
            case 3:
                fill(d.bytes, 0, kPage, nullptr);
                d.name = QStringLiteral("schema page zeroed with the header");
                break;
            default: {
                // A byte among the last 2000 of page 1, where the cells usually lie. XOR with 1 to
                // 255 is never 0, so the byte always changes.
                const qint64 at = kPage - 1 - rng.bounded(2000u);
                d.bytes[at] = char(d.bytes.at(at) ^ char(1 + rng.bounded(255u)));
                d.name = QStringLiteral("schema page: byte %1 changed").arg(at);
                break;
            }
            }
        } else if (kind == QLatin1String("torn")) {
            // Sectors of a page written only in part: another version's bytes (the edited file's,
            // or garbage where that sector is the same in both), garbage, or zeros, by turns.
            const int how = n % 3;
            // One to five sectors, on pages that may repeat; d.pages lists each page once.
            const int k = 1 + int(rng.bounded(5u));
            QStringList where;
            for (int i = 0; i < k; ++i) {
                const qint64 page = treePages.at(int(rng.bounded(quint32(treePages.size()))));
                const int sector = int(rng.bounded(quint32(kPage / kSector)));
                const qint64 at = (page - 1) * kPage + sector * kSector;
                const QByteArray other = version.mid(at, kSector);
                // A sector copied from the edited file that happens to equal the original (or lies
                // past its end) would change nothing, so it gets garbage instead.
                if (how == 0 && other.size() == kSector && other != original.mid(at, kSector))
                    d.bytes.replace(at, kSector, other);
                else
                    fill(d.bytes, at, kSector, how == 2 ? nullptr : &rng);
                where << QStringLiteral("%1.%2").arg(page).arg(sector);
                if (!d.pages.contains(page))
                    d.pages << page;
            }
            std::sort(d.pages.begin(), d.pages.end());
            d.name = QStringLiteral("torn %1 sector(s) %2 (page.sector %3)")
                         .arg(k)
                         .arg(how == 0 ? QStringLiteral("of another version") : how == 1 ? QStringLiteral("garbage") : QStringLiteral("zeroed"))
                         .arg(where.join(QStringLiteral(", ")));
        } else if (kind == QLatin1String("bytes")) {
            // Flips 1 to 16 single bytes on table and index pages; XOR with a value from 1 to 255
            // always changes the byte.
            const int k = 1 + int(rng.bounded(16u));
            QList<qint64> touched;
            for (int i = 0; i < k; ++i) {
                const qint64 page = treePages.at(int(rng.bounded(quint32(treePages.size()))));
                const qint64 at = (page - 1) * kPage + rng.bounded(quint32(kPage));
                d.bytes[at] = char(d.bytes.at(at) ^ char(1 + rng.bounded(255u)));
                if (!touched.contains(page))
                    touched << page;
            }
            std::sort(touched.begin(), touched.end());
            d.pages = touched;
            d.name = QStringLiteral("bytes %1 changed (pages %2)").arg(k).arg(pageList(touched));
        } else if (kind == QLatin1String("order") || kind == QLatin1String("ghost") || kind == QLatin1String("swapped")) {
            // The pages are tried in a random order until one allows the change.
            QList<IndexPage> candidates = indexPages;
            // Shuffling the pages first means that which index and page gets damaged depends on
            // the seed, not on the order of pages in the file.
            std::shuffle(candidates.begin(), candidates.end(), rng);
            for (const IndexPage& ip : candidates) {
                d.name = kind == QLatin1String("swapped")
                    ? swapCells(d.bytes, ip, rng)
                    : changeEntry(d.bytes, ip, rowids.value(ip.table), kind == QLatin1String("ghost"), n % 2 == 1, rng);
                if (!d.name.isEmpty()) {
                    d.pages = {ip.page};
                    break;
                }
            }
            // When no index page allows the change, the whole corpus fails instead of returning a
            // copy that was never damaged.
            if (d.name.isEmpty())
                throw std::runtime_error("corpus: no index page for " + kind.toStdString());
            d.name = kind + QLatin1Char(' ') + d.name;
        } else if (kind == QLatin1String("definition")) {
            // A 'T' of one definition (every other one a table's) written '#'.
            QList<Definition> found;
            // Odd copies may choose any definition; even ones only CREATE TABLE texts.
            for (const Definition& def : definitionsIn(original, schemaPages))
                if (n % 2 == 1 || def.text.startsWith("CREATE TABLE"))
                    found << def;
            if (found.isEmpty())
                throw std::runtime_error("corpus: no definitions found");
            const Definition& def = found.at(int(rng.bounded(quint32(found.size()))));
            QList<int> ts;
            for (int i = 0; i < def.text.size(); ++i)
                if (def.text.at(i) == 'T')
                    ts << i;
            // ts is never empty, because every definition starts with "CREATE ", whose fifth
            // character is a 'T'.
            const int i = ts.at(int(rng.bounded(quint32(ts.size()))));
            d.bytes[def.at + i] = '#';
            // The page is taken from the byte actually changed, so a definition that starts near
            // the end of one page is still credited to the right page.
            d.pages = {(def.at + i) / kPage + 1};
            QByteArray shown = def.text.left(60);
            shown.replace('\n', ' ');
            d.name = QStringLiteral("definition: 'T' to '#' at byte %1 of \"%2\"").arg(def.at + i).arg(QString::fromUtf8(shown));
        } else if (kind == QLatin1String("foreign")) {
            // Rows another tool wrote, then damage elsewhere.
            d.original = foreign.bytes;
            // Setting original to the foreign file makes the rows it added, not the program's own,
            // what a repair of this copy is judged against.
            d.bytes = foreign.bytes;
            // The four variants rotate with n; zero or garbage alternates every four copies, so
            // each variant gets both in a large corpus.
            const bool zero = (n / 4) % 2 == 0;
            auto any = [&](const QList<qint64>& from) { return from.at(int(rng.bounded(quint32(from.size())))); };
            switch (n % 4) {
            case 0: {
                const qint64 page = any(foreign.worksheetLeaves);
                spoilPage(d.bytes, page, rng, true, true);
                d.pages = {page};
                d.name = QStringLiteral("worksheet leaf page %1 zeroed").arg(page);
                break;
            }
            case 1: {
                const qint64 page = any(foreign.worksheetLeaves);
                QList<int> sectors;
                // One or two distinct 512-byte sectors of the same leaf page are overwritten.
                const int k = 1 + int(rng.bounded(2u));
                while (sectors.size() < k) {
                    const int sector = int(rng.bounded(quint32(kPage / kSector)));
                    if (!sectors.contains(sector))
                        sectors << sector;
                }
                std::sort(sectors.begin(), sectors.end());
                QStringList where;
                for (int sector : sectors) {
                    fill(d.bytes, (page - 1) * kPage + sector * kSector, kSector, zero ? nullptr : &rng);
                    where << QString::number(sector);
                }
                d.pages = {page};
                d.name = QStringLiteral("worksheet leaf page %1 torn, sector(s) %2 %3")
                             .arg(page)
                             .arg(where.join(QStringLiteral(", ")), zero ? QStringLiteral("zeroed") : QStringLiteral("garbage"));
                break;
            }
            case 2: {
                const qint64 page = any(foreign.catalogueLeaves);
                spoilPage(d.bytes, page, rng, zero, true);
                d.pages = {page};
                d.name = QStringLiteral("catalogue leaf page %1 %2").arg(page).arg(zero ? QStringLiteral("zeroed") : QStringLiteral("random"));
                break;
            }
            default: {
                const int k = 1 + int(rng.bounded(2u));
                // One or two distinct index pages, drawn from the foreign file's own index pages.
                while (d.pages.size() < k) {
                    const qint64 page = any(foreign.indexes);
                    if (!d.pages.contains(page))
                        d.pages << page;
                }
                std::sort(d.pages.begin(), d.pages.end());
                for (qint64 page : d.pages)
                    spoilPage(d.bytes, page, rng, zero, true);
                d.name = QStringLiteral("index page(s) %1 %2").arg(pageList(d.pages), zero ? QStringLiteral("zeroed") : QStringLiteral("random"));
                break;
            }
            }
            d.name = QStringLiteral("foreign rows, ") + d.name;
        } else if (kind == QLatin1String("header")) {
            // Flips one of the 16 bits of bytes 16–17, the big-endian page-size field of SQLite's
            // header. Because one bit always flips, the size read back always differs from 4096.
            const int bit = int(rng.bounded(16u));
            const qint64 at = 16 + (bit < 8 ? 0 : 1);
            d.bytes[at] = char(d.bytes.at(at) ^ char(1 << (bit % 8)));
            d.pages = {1};
            const int size = uchar(d.bytes.at(16)) << 8 | uchar(d.bytes.at(17));
            d.name = QStringLiteral("header: page size %1 read as %2").arg(kPage).arg(size);
        } else {
            // The remaining kinds ("marks", "inner", "sequence", and anything else as "index")
            // spoil whole pages from the list for that kind.
            const QList<qint64>& from = kind == QLatin1String("marks") ? marks
                : kind == QLatin1String("inner")                      ? inner
                : kind == QLatin1String("sequence")                   ? sequence
                                                                      : indexes;
            QList<qint64> chosen;
            // One or two pages, up to three for "index", but never more than the list holds, so
            // the loop below always ends.
            const int k = std::min<int>(int(from.size()), 1 + int(rng.bounded(kind == QLatin1String("index") ? 3u : 2u)));
            while (chosen.size() < k) {
                const qint64 p = from.at(int(rng.bounded(quint32(from.size()))));
                if (!chosen.contains(p))
                    chosen << p;
            }
            std::sort(chosen.begin(), chosen.end());
            // Zeroed and random alternate with n.
            const bool zero = n % 2 == 0;
            for (qint64 p : chosen)
                spoilPage(d.bytes, p, rng, zero, true);
            d.pages = chosen;
            d.name = QStringLiteral("%1 page(s) %2 %3").arg(kind, pageList(chosen), zero ? QStringLiteral("zeroed") : QStringLiteral("random"));
        }
        out << d;
    }
    return out;
}

QList<qint64> pagesOf(const QString& path, const QString& where)
{
    const Raw db(path, SQLITE_OPEN_READONLY);
    // where is pasted into the SQL as written; dbstat lists each page of every table and index
    // with its name and type.
    return db.numbers(QStringLiteral("SELECT pageno FROM dbstat WHERE %1 ORDER BY pageno").arg(where));
}

// Exchanges two whole pages of the file in place; writePage throws when either page lies past the
// end.
void swapPages(const QString& path, qint64 a, qint64 b)
{
    QFile f(path);
    openPages(f);
    const QByteArray first = readPage(f, a);
    const QByteArray second = readPage(f, b);
    writePage(f, a, second);
    writePage(f, b, first);
}

// Overwrites page to with page from in place, leaving from as it was.
void copyPage(const QString& path, qint64 from, qint64 to)
{
    QFile f(path);
    openPages(f);
    writePage(f, to, readPage(f, from));
}

// A row with a rowid below 1, or whose values are all NULL ("n:" as valueText renders them),
// counts as junk; a row with no columns counts as junk too.
bool isJunkRow(qint64 rowid, const QStringList& values)
{
    if (rowid < 1)
        return true;
    return std::all_of(values.cbegin(), values.cend(), [](const QString& v) { return v == QLatin1String("n:"); });
}

// Judges each table of the original. Repaired rows are sorted into junk, invented (a rowid the
// original lacked), kept (identical) and altered. Sound rows are those rowsOnSoundPages vouched
// for; soundLost counts how many of them came back missing or changed. Tables only the repaired
// file has are not reported.
QMap<QString, TableOutcome> compare(const QMap<QString, Rows>& original, const QMap<QString, Rows>& repaired,
                                    const QMap<QString, QSet<qint64>>& sound)
{
    QMap<QString, TableOutcome> out;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        TableOutcome o;
        const Rows& before = it.value();
        o.original = before.size();
        qint64 highest = 0;
        for (auto r = before.cbegin(); r != before.cend(); ++r)
            highest = std::max(highest, r.key());
        // Gaps are the rowids up to the highest that no row uses: rows 1, 2 and 5 give 5 − 3 = 2.
        o.gaps = highest - o.original;
        const Rows after = repaired.value(it.key());
        for (auto r = after.cbegin(); r != after.cend(); ++r) {
            if (isJunkRow(r.key(), r.value()))
                ++o.junk;
            else if (!before.contains(r.key()))
                ++o.invented;
            else if (before.value(r.key()) == r.value())
                ++o.kept;
            else
                ++o.altered;
        }
        // A sound row that the original no longer holds is skipped and not counted.
        for (const qint64 r : sound.value(it.key())) {
            if (!before.contains(r))
                continue;
            ++o.sound;
            const auto found = after.constFind(r);
            if (found == after.cend() || *found != before.value(r))
                ++o.soundLost;
        }
        out.insert(it.key(), o);
    }
    return out;
}

namespace {
QString figureValue(const QVariant& v)
{
    // NULL gets its own marker, so it never compares equal to an empty text.
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// The catalogues, as their forms list them: every row of the table, in the table's order.
const QStringList& catalogueTables()
{
    // The four catalogue tables whose rows figuresOf lists one by one; the worksheets get their
    // own figures.
    static const QStringList tables{QStringLiteral("Contribuyentes"), QStringLiteral("Proveedores"), QStringLiteral("Gastos"),
                                    QStringLiteral("Periodos")};
    return tables;
}
} // namespace

// Reads a file through the program's own database layer, as its forms do, so the figures show what
// a user would see. Returns nullopt when the file cannot be opened at all; a read error on a
// single table becomes that table's figure instead.
std::optional<Figures> figuresOf(const QString& path, const QString& connect)
{
    db::Database file;
    try {
        file = db::Database::open(path, connect);
    } catch (const db::DbError&) {
        return std::nullopt;
    }
    Figures out;
    // The catalogues' rows; a table that cannot be read gives one figure that says so.
    for (const QString& table : catalogueTables()) {
        try {
            db::Recordset rs = file.openRecordset(QStringLiteral("SELECT * FROM [%1];").arg(table), db::RecordsetType::Snapshot);
            qint64 row = 0;
            for (; !rs.eof(); rs.moveNext()) {
                QStringList values;
                for (int c = 0; c < rs.fieldCount(); ++c)
                    values << figureValue(rs.field(c));
                // Keyed by the table and the first field's value, or by a running row number when
                // the row has no fields; the figure's value is all fields joined with '|'.
                out.insert(QStringLiteral("%1 %2").arg(table, values.value(0, QString::number(++row))),
                           Figure{table, values.join(QLatin1Char('|'))});
            }
        } catch (const db::DbError& e) {
            out.insert(table, Figure{table, QStringLiteral("error %1").arg(e.number())});
        }
    }
    // The worksheets: the entry form finds the header of a taxpayer and period among every header
    // (the first that matches), then loads its documents with its own query.
    const QString worksheets = QStringLiteral("Planilla_Det");
    QList<QPair<QString, QVariant>> headers;
    try {
        QSet<QString> seen;
        db::Recordset rs = file.openRecordset(QStringLiteral("SELECT [Planilla_Enc].* FROM  [Planilla_Enc];"), db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            const QString which = figureValue(rs.field(QStringLiteral("Contribuyente"))) + QLatin1Char('/')
                + figureValue(rs.field(QStringLiteral("Periodo")));
            // Only the first header for each taxpayer and period is kept, as the entry form would
            // find it.
            if (!seen.contains(which)) {
                seen.insert(which);
                headers << qMakePair(which, rs.field(QStringLiteral("No")));
            }
        }
    } catch (const db::DbError& e) {
        out.insert(worksheets, Figure{worksheets, QStringLiteral("headers: error %1").arg(e.number())});
    }
    // Each header's documents are read with the form's own query; a failure becomes that header's
    // figure, so the remaining headers are still read.
    for (const auto& [which, no] : headers) {
        QString value;
        try {
            db::Recordset rs = file.openRecordset(worksheet::detailQuery(no), db::RecordsetType::Snapshot);
            qint64 documents = 0;
            double sum = 0;
            for (; !rs.eof(); rs.moveNext()) {
                ++documents;
                sum += rs.field(QStringLiteral("Monto")).toDouble();
            }
            // The count and the sum of Monto rounded to two decimals, e.g. "12 documents,
            // 4531.20".
            value = QStringLiteral("%1 documents, %2").arg(documents).arg(sum, 0, 'f', 2);
        } catch (const db::DbError& e) {
            value = QStringLiteral("error %1").arg(e.number());
        }
        out.insert(worksheets + QLatin1Char(' ') + which, Figure{worksheets, value});
    }
    return out;
}

// Counts, per table, the figures that the other set lacks, has with a different value, or has in
// addition; tables that match fully are absent from the result.
QMap<QString, int> figuresUnlike(const Figures& original, const Figures& other)
{
    QMap<QString, int> out;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        const auto found = other.constFind(it.key());
        if (found == other.cend() || found->value != it->value)
            ++out[it->table];
    }
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        if (!original.contains(it.key()))
            ++out[it->table];
    return out;
}

// The worksheet figures also depend on the headers, suppliers and expense kinds, so a difference
// in them may come from any of these tables.
QStringList tablesBehind(const QString& table)
{
    if (table == QLatin1String("Planilla_Det"))
        return {table, QStringLiteral("Planilla_Enc"), QStringLiteral("Proveedores"), QStringLiteral("Gastos")};
    return {table};
}

// One line per figure: key, table and value separated by tabs; figuresFromText reads the same
// format back.
QByteArray figuresText(const Figures& figures)
{
    QByteArray out;
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        out += (it.key() + QLatin1Char('\t') + it->table + QLatin1Char('\t') + it->value).toUtf8() + '\n';
    return out;
}

// Lines that do not split into exactly three fields, such as the empty one after the final
// newline, are skipped.
Figures figuresFromText(const QByteArray& text)
{
    Figures out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3)
            out.insert(QString::fromUtf8(parts.at(0)), Figure{QString::fromUtf8(parts.at(1)), QString::fromUtf8(parts.at(2))});
    }
    return out;
}

} // namespace support::corpus
