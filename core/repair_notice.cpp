#include "core/repair_notice.h"

#include "core/biblio.h"
#include "platform/basic/basic.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace Biblio {

namespace {
const QString kTitle = QStringLiteral(" ZAL");
// The worksheets a notice names one by one; the others are counted.
constexpr int kWorksheetsNamed = 6;
// The numbers put in one query.
constexpr int kNumbersPerQuery = 500;

QString rows(qint64 n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" fila") : QStringLiteral(" filas"));
}

QString numberList(const QList<qint64>& numbers)
{
    QStringList out;
    for (const qint64 n : numbers)
        out << QString::number(n);
    return out.join(QLatin1Char(','));
}

// The worksheets (Planilla_Enc numbers) of the worksheet rows of a repair that lost rows or kept
// rows in doubt; unknown receives how many rows lost have no worksheet the file still tells.
QList<qint64> worksheetsOf(const db::RepairLoss& loss, db::Database& file, qint64* unknown)
{
    QSet<qint64> worksheets;
    for (qsizetype from = 0; from < loss.doubtfulRows.size(); from += kNumbersPerQuery) {
        db::Recordset rs = file.openRecordset(QStringLiteral("SELECT DISTINCT Enc FROM Planilla_Det WHERE Secuencia IN (%1)")
                                                  .arg(numberList(loss.doubtfulRows.mid(from, kNumbersPerQuery))),
                                              db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            if (!rs.field(0).isNull())
                worksheets.insert(rs.field(0).toLongLong());
    }
    // The worksheets the indexes of the damaged file still give the rows lost or in doubt (a row
    // whose worksheet number damage changed belongs to the one its index entry says).
    const QSet<qint64> inDoubt(loss.doubtfulRows.cbegin(), loss.doubtfulRows.cend());
    qint64 known = 0;
    for (auto it = loss.indexedValues.cbegin(); it != loss.indexedValues.cend(); ++it) {
        const QVariant enc = it.value().value(QStringLiteral("Enc"));
        if (enc.isNull())
            continue;
        worksheets.insert(enc.toLongLong());
        known += !inDoubt.contains(it.key());
    }
    *unknown = loss.counted ? std::max<qint64>(loss.rows - known, 0) : 0;
    QList<qint64> out(worksheets.cbegin(), worksheets.cend());
    std::sort(out.begin(), out.end());
    return out;
}

// A worksheet as the user knows it: its period, and its taxpayer.
std::pair<QString, QString> worksheetOf(qint64 worksheet, db::Database& file)
{
    db::Recordset enc = file.openRecordset(
        QStringLiteral("SELECT Contribuyente, Periodo FROM Planilla_Enc WHERE [No] = %1").arg(worksheet), db::RecordsetType::Snapshot);
    if (enc.eof())
        return {QString(), QStringLiteral("la planilla número %1").arg(worksheet)};
    QString period, taxpayer;
    const QVariant who = enc.field(0), when = enc.field(1);
    if (!when.isNull()) {
        db::Recordset p = file.openRecordset(
            QStringLiteral("SELECT Del, Al FROM Periodos WHERE [No] = %1").arg(when.toLongLong()), db::RecordsetType::Snapshot);
        period = p.eof() ? QStringLiteral("número %1").arg(when.toLongLong())
                         : QStringLiteral("%1 - %2").arg(basic::Format(p.field(0), QStringLiteral("dd/mm/yyyy")),
                                                         basic::Format(p.field(1), QStringLiteral("dd/mm/yyyy")));
    }
    if (!who.isNull()) {
        db::Recordset c = file.openRecordset(
            QStringLiteral("SELECT Nit, Nombre FROM Contribuyentes WHERE [No] = %1").arg(who.toLongLong()), db::RecordsetType::Snapshot);
        taxpayer = c.eof() ? QStringLiteral("el contribuyente número %1").arg(who.toLongLong())
                           : QStringLiteral("%1 %2").arg(c.field(0).toString(), c.field(1).toString());
    } else {
        taxpayer = QStringLiteral("la planilla número %1").arg(worksheet);
    }
    return {period, taxpayer};
}

// The worksheets to check, by period, in a few lines: the taxpayers of each period one after the
// other, the first ones named and the others counted.
QString worksheetLines(const QList<qint64>& worksheets, db::Database& file)
{
    QMap<QString, QStringList> byPeriod;
    for (const qint64 worksheet : worksheets) {
        try {
            const auto [period, taxpayer] = worksheetOf(worksheet, file);
            byPeriod[period] << taxpayer;
        } catch (const db::DbError&) {
            byPeriod[QString()] << QStringLiteral("la planilla número %1").arg(worksheet);
        }
    }
    QString text;
    int named = 0;
    for (auto it = byPeriod.cbegin(); it != byPeriod.cend(); ++it) {
        QStringList names = it.value().mid(0, std::max(0, kWorksheetsNamed - named));
        named += int(names.size());
        const qsizetype others = it.value().size() - names.size();
        QString list = names.join(QStringLiteral(", "));
        if (others > 0)
            list += (names.isEmpty() ? QStringLiteral("%1 contribuyentes") : QStringLiteral(" y de otros %1 contribuyentes")).arg(others);
        text += it.key().isEmpty() ? QStringLiteral("\n Revise las planillas de %1.").arg(list)
                                   : QStringLiteral("\n Revise las planillas del período %1 de %2.").arg(it.key(), list);
    }
    return text;
}
} // namespace

QString repairNotice(const db::RepairReport& report, db::Database& file)
{
    QStringList lost, doubtful, whole;
    for (const db::RepairLoss& loss : report.losses) {
        if (!loss.counted)
            lost << QStringLiteral("  - de la tabla %1 se recuperaron %2, pero no se sabe cuántas había").arg(loss.table, rows(loss.kept));
        else if (loss.rows > 0)
            lost << QStringLiteral("  - %1%2 de la tabla %3").arg(loss.exact ? QString() : QStringLiteral("hasta "), rows(loss.rows), loss.table);
        if (loss.doubtful > 0)
            doubtful << QStringLiteral("  - %1 de la tabla %2").arg(rows(loss.doubtful), loss.table);
        if (loss.counted && loss.rows == 0 && loss.doubtful == 0)
            whole << loss.table;
    }
    QString text = QStringLiteral(" Su base de datos estaba dañada y fue reparada");
    text += lost.isEmpty() ? QStringLiteral(".") : QStringLiteral(", pero no se pudo recuperar todo:\n") + lost.join(QLatin1Char('\n'));
    if (!doubtful.isEmpty())
        text += QStringLiteral("\n Estas filas se leyeron de partes dañadas del archivo y pueden tener datos distintos de los guardados:\n")
            + doubtful.join(QLatin1Char('\n'));
    if (whole.size() == 1)
        text += QStringLiteral("\n No se perdió ninguna fila de la tabla %1, que estaba dañada.").arg(whole.first());
    else if (whole.size() > 1)
        text += QStringLiteral("\n No se perdió ninguna fila de las tablas %1, que estaban dañadas.").arg(whole.join(QStringLiteral(", ")));

    for (const db::RepairLoss& loss : report.losses) {
        if (loss.table != QLatin1String("Planilla_Det") || (loss.rows == 0 && loss.doubtful == 0 && loss.counted))
            continue;
        qint64 unknown = 0;
        QList<qint64> worksheets;
        try {
            worksheets = worksheetsOf(loss, file, &unknown);
        } catch (const db::DbError&) {
            unknown = loss.rows;
        }
        text += worksheetLines(worksheets, file);
        if (unknown > 0)
            text += QStringLiteral("\n No se sabe de qué planillas eran %1 perdidas.").arg(rows(unknown));
    }
    text += QStringLiteral("\n El archivo original, sin cambios, se guardó en:\n") + QDir::toNativeSeparators(report.backup);
    return text;
}

void tellRepairs(db::Database& file)
{
    QList<db::RepairReport> untold;
    try {
        untold = db::untoldRepairs(file);
    } catch (const db::DbError&) {
        return;
    }
    if (untold.isEmpty())
        return;
    for (const db::RepairReport& report : untold)
        ui::MsgBox(repairNotice(report, file), ui::vbExclamation, kTitle);
    try {
        db::repairsTold(file);
    } catch (const db::DbError&) {
        // Told again at the next start.
    }
}

void repairFile(const QString& path)
{
    setRepairRules();
    db::repairDatabase(path, nullptr, kConnect);
}

void setRepairRules()
{
    auto taxId = [](const QVariant& v) { return !v.isNull() && ValidaNit(v.toString()); };
    auto aboveZero = [](const QVariant& v) {
        bool number = false;
        const double d = v.toDouble(&number);
        return !v.isNull() && number && d > 0;
    };
    auto filled = [](const QVariant& v) { return !v.isNull() && !basic::Trim(v.toString()).isEmpty(); };
    // A document: in a worksheet, of a supplier with a tax id, of a type, with a number, a date,
    // an expense type and an amount above zero (and a fuel's price per gallon above zero).
    db::setRowRule(QStringLiteral("Planilla_Det"), [=](const QVariantHash& row) {
        const QVariant galon = row.value(QStringLiteral("Galon"));
        return aboveZero(row.value(QStringLiteral("Enc"))) && taxId(row.value(QStringLiteral("Provee")))
            && filled(row.value(QStringLiteral("Tipo"))) && filled(row.value(QStringLiteral("NoDoc")))
            && basic::IsNumeric(row.value(QStringLiteral("NoDoc"))) && !row.value(QStringLiteral("Fecha")).isNull()
            && aboveZero(row.value(QStringLiteral("Gasto"))) && aboveZero(row.value(QStringLiteral("Monto")))
            && (galon.isNull() || aboveZero(galon));
    });
    // The catalogues and the returns keep a valid tax id.
    for (const QString& table : {QStringLiteral("Contribuyentes"), QStringLiteral("Proveedores"), QStringLiteral("ISR")})
        db::setRowRule(table, [=](const QVariantHash& row) { return taxId(row.value(QStringLiteral("Nit"))); });
}

} // namespace Biblio
