#pragma once
// A grid bound to a data control: one row per record of the control's record set, one column per
// field given with addColumn (or every field of the record set when none was given).
//
//   grdConsulta->setDataSource(dtConsulta);
//   grdConsulta->addColumn("Nit", "Nit");
//   form->onDblClick(grdConsulta, [this] { grdConsulta_DblClick(); });
//   connect(grdConsulta, &ui::DBGrid::headClick, ...);   // a click on a column heading
//
// The highlighted row is the record set's current record, both ways: choosing a row (click, keys)
// moves the record set there, and every move of the record set (a lookup, a walk, a requery, a
// new record set after a Refresh) moves the highlight once the program is idle again. A double
// click first makes the row under the mouse the current record, so the double-click handler
// always reads the row that was clicked; the form's event filter sees to it that a double click
// chooses its row and runs the handler together or does neither (see ui::Form).
//
// The grid is a view over the record set's rows: only the cells on screen are read and formatted,
// so a long worksheet costs no more to show than a short one. It fills itself again on every
// Refresh (or UpdateControls) of its data control and whenever rows are added, deleted or read
// anew. It is read-only: records are changed through the forms' boxes, never typed into the grid.
#include "platform/db/database.h"

#include <QFontMetrics>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QVariant>

class QLabel;

namespace ui {

class DataControl;
class GridModel;

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataControl* source);
    DataControl* DataSource() const;

    // A column with its heading, the record set's field and an optional Format pattern.
    void addColumn(const QString& caption, const QString& dataField, const QString& numberFormat = QString());
    void clearColumns();
    // Keeps count columns: the ones given, then empty ones (their widths can be set beforehand).
    void setColumnCount(int count);
    QString columnField(int column) const;

    // The caption shown above the grid. The grid's tool tip is the form's own affair.
    void setCaption(const QString& caption);
    QString Caption() const { return caption_; }
    // The caption shows in this label, which the form placed itself (beside its buttons, where it
    // takes no row of its own), in place of a label of the grid's own above it.
    void setCaptionLabel(QLabel* label);

    // Whether the columns are sized to their contents (the default): on every re-read and when
    // the grid is shown or resized, each column is as wide as its heading and the longest text of
    // the rows in view (and a few below them); when that is wider than the grid, the widest
    // columns give up the difference. A form that sizes its columns itself turns it off.
    // When even their headings are wider than the grid, no column gives up width: each shows its
    // heading and contents whole, and the grid scrolls sideways.
    void setAutoResize(bool autoResize) { autoResize_ = autoResize; }
    bool autoResize() const { return autoResize_; }
    // Columns that never give up width (a catalogue's tax id): their longest value shows whole,
    // measured on every row once each time the rows are read (a refresh, a requery, a record
    // added or deleted), not on a resize. For short values only.
    void setKeyColumns(const QList<int>& columns);

    // Reads the record set again (what a Refresh of the data control does).
    void ReBind();

    // The record of a row is made the data control's current record, and the row the highlighted one.
    void selectRow(int row);

    // What the grid shows.
    int rowCount() const;
    int columnCount() const;
    QString text(int row, int column) const;
    QString headerText(int column) const;
    // The highlighted row (-1 when none); the record set's current row once the program is idle.
    int currentRow() const;
    // Where a cell is drawn, in the viewport's coordinates (for clicks).
    QRect cellRect(int row, int column) const;

signals:
    void headClick(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitColumns();
    void measureKeyColumns();
    int cellPadding() const;
    int cellWidth(const QFontMetrics& metrics, int padding, int row, int column) const;
    void watch(const db::Recordset& rs);
    void unwatch();
    void recordsetChanged(db::Recordset::Change change);
    void reread(bool newRecordset);
    void scheduleSync();
    void syncWithRecordset();
    void moveRecordsetTo(int row);

    GridModel* model_;
    QPointer<DataControl> source_;
    QMetaObject::Connection sourceConnection_;
    db::Recordset watched_;
    int watchId_ = 0;
    QString caption_;
    QLabel* captionLabel_ = nullptr;
    bool ownCaptionLabel_ = false;   // captionLabel_ is the grid's own, above it
    bool syncing_ = false;        // the highlight is being set from the record set
    bool syncPending_ = false;
    bool autoResize_ = true;
    QList<int> keyColumns_;
    QHash<int, int> keyWidths_;   // the widest cell of each key column, over every row
    bool keysMeasured_ = false;   // keyWidths_ holds the rows as last read
};

} // namespace ui
