#pragma once
// What the user is told after a repair of the database file, and what the repair must know of the
// program's forms to tell a row that damage changed from one the program wrote.
#include "platform/db/database.h"

#include <QString>

namespace Biblio {

// The notice of a repair: every table found damaged, with the rows lost (exactly where they were
// counted, "hasta" where only a bound is known) and the rows that may hold changed values; for the
// worksheet documents, the taxpayers and periods whose worksheets to check (read from file, the
// repaired file); and where the untouched original is kept.
QString repairNotice(const db::RepairReport& report, db::Database& file);

// Shows the notice of every repair of the open file that the user has not been told of yet, then
// forgets them: a repair is told at each start until its notice has been shown once.
void tellRepairs(db::Database& file);

// Hands the repair the checks the forms make before saving a row (tax ids, document numbers,
// amounts above zero): a row read from a damaged page that fails them is not one the program
// wrote.
void setRepairRules();

// Repairs the program's database file (db::repairDatabase, with the program's password) with the
// forms' checks handed to the repair first: every repair of the program goes through here, from
// the start-up or from the database dialog, whichever comes first.
void repairFile(const QString& path);

} // namespace Biblio
