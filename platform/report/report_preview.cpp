/*
 * A print preview window for a rendered report. The constructor pages the report under a busy
 * cursor, then builds a scrolling page view as the central widget and two toolbars whose actions
 * drive navigation, zoom, printing and PDF export. The private PageView draws each page scaled
 * from the report's resolution to the screen's logical DPI, and keeps a small most-recently-used
 * image cache that every relayout empties. Scrolling reaches the window through the view's moved
 * callback, and the toolbar slots refresh the page label after each move. The folder of the last
 * successful PDF export is stored in the program settings and offered again next time.
 */
#include "platform/report/report_preview.h"

#include "platform/system/busy.h"
#include "platform/system/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/sizing.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>

namespace report {

// The pages one below the other on a grey ground, each drawn when it comes into sight (the few
// last drawn are kept), at a zoom that fits the page's width to the window until the user zooms.
class PageView : public QAbstractScrollArea {
public:
    // paper_ holds the full sheet size and offset_ the printable area's top-left corner, both in
    // report units at ReportPages::kResolution, so drawing can be shifted past the margins.
    PageView(const ReportPages& pages, QWidget* parent) : QAbstractScrollArea(parent), pages_(pages)
    {
        setObjectName(QStringLiteral("pageView"));
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setAutoFillBackground(false);
        const QPageLayout layout = pages.pageLayout();
        paper_ = layout.fullRectPixels(ReportPages::kResolution).size();
        offset_ = layout.paintRectPixels(ReportPages::kResolution).topLeft();
    }

    // Called on every scroll so the owner can refresh its page label; it may be left empty.
    std::function<void()> moved;

    qreal zoom() const { return zoom_; }

    // The top page is read before the zoom changes so that the same page is brought back into view
    // after relayout. Leaving fit-width mode means later resizes no longer change the zoom. The
    // clamp keeps zoomIn at 8 once it gets there.
    void setZoom(qreal zoom)
    {
        const int page = currentPage();
        fitting_ = false;
        zoom_ = std::clamp(zoom, 0.1, 8.0);
        relayout();
        showPage(page);
    }

    void fitWidth()
    {
        const int page = currentPage();
        fitting_ = true;
        relayout();
        showPage(page);
    }

    // The page at the top of the view (0 first).
    int currentPage() const
    {
        // The pitch is one page plus one gap; for example, a page height of 1000 gives a pitch of
        // 1012.
        const int pitch = pageSize().height() + kGap;
        const int last = std::max(0, pages_.pageCount() - 1);
        const QScrollBar* bar = verticalScrollBar();
        // At the end of the pages the last one counts as soon as its top is in sight.
        if (bar->value() == bar->maximum() && kGap + last * pitch <= bar->value() + viewport()->height())
            return last;
        // The page under a point a quarter down the viewport counts as current. With pitch 1012
        // and viewport height 400, value 900 gives y 1000 and page 0, while value 950 gives y 1050
        // and page 1.
        const int y = bar->value() + viewport()->height() / 4;
        return std::clamp(y / std::max(1, pitch), 0, last);
    }

    void showPage(int page)
    {
        // Out-of-range requests are clamped here; previousPage on the first page asks for -1. The
        // chosen page then sits one gap below the top of the viewport.
        page = std::clamp(page, 0, std::max(0, pages_.pageCount() - 1));
        verticalScrollBar()->setValue(page * (pageSize().height() + kGap));
        viewport()->update();
    }

protected:
    // The fit-width zoom depends on the viewport width, so sizes and ranges are recomputed. The
    // page is restored only when fitting, because a fixed zoom leaves page sizes unchanged.
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // This must be read before relayout changes the page size the calculation uses.
        const int page = currentPage();
        relayout();
        if (fitting_)
            showPage(page);
    }

    // The scroll deltas are ignored because paintEvent works out every position from the scroll
    // bar values.
    void scrollContentsBy(int, int) override
    {
        viewport()->update();
        if (moved)
            moved();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
        const QSize size = pageSize();
        const int pitch = size.height() + kGap;
        // Pages narrower than the viewport are centred; wider ones start one gap in and follow the
        // horizontal scroll bar.
        const int x = std::max(kGap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
        const int top = verticalScrollBar()->value();
        // Starts at the first page that can reach into view; the loop stops at the first page
        // whose top lies below the viewport.
        const int first = std::max(0, (top - kGap) / std::max(1, pitch));
        for (int page = first; page < pages_.pageCount(); ++page) {
            const int y = kGap + page * pitch - top;
            if (y > viewport()->height())
                break;
            const QRect rect(QPoint(x, y), size);
            // A dark copy offset by 3 px is drawn under the page as a shadow.
            painter.fillRect(rect.translated(3, 3), QColor(0x40, 0x40, 0x40));
            painter.drawImage(rect.topLeft(), image(page, size));
        }
    }

private:
    static constexpr int kGap = 12;

    // Screen pixels per report unit. At zoom 1 a page shows at its paper size for the screen's
    // logical DPI; with 96 DPI, zoom 2 draws each inch of paper as 192 pixels.
    qreal pixelsPerUnit() const { return zoom_ * logicalDpiX() / ReportPages::kResolution; }

    // Each side is at least 1 pixel, so the pitch and the page images stay non-empty at any zoom.
    QSize pageSize() const
    {
        return QSize(std::max(1, int(std::lround(paper_.width() * pixelsPerUnit()))),
                     std::max(1, int(std::lround(paper_.height() * pixelsPerUnit()))));
    }

    void relayout()
    {
        if (fitting_) {
            // Room is the viewport width less a gap on each side, and at least 50. The zoom solves
            // room = paper width × pixelsPerUnit. For example, a viewport of 824 gives room 800,
            // and a paper 816 px wide at zoom 1 gives a zoom of about 0.98.
            const int room = std::max(50, viewport()->width() - 2 * kGap);
            zoom_ = room / (paper_.width() * qreal(logicalDpiX()) / ReportPages::kResolution);
        }
        // Cached images have the old size and are dropped; image() also checks the size before
        // reusing one.
        cache_.clear();
        const QSize size = pageSize();
        // Total content height: a gap above each page and one after the last.
        const int height = kGap + pages_.pageCount() * (size.height() + kGap);
        verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(std::max(1, size.height() / 20));
        horizontalScrollBar()->setRange(0, std::max(0, size.width() + 2 * kGap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        viewport()->update();
    }

    // A hit moves the entry to the front; a miss renders the page and evicts the least recently
    // used entry past 8. The returned reference lives in cache_ and can be invalidated by a later
    // call or by relayout.
    const QImage& image(int page, const QSize& size)
    {
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->first == page && it->second.size() == size) {
                cache_.splice(cache_.begin(), cache_, it);
                return cache_.front().second;
            }
        }
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            // Scaling to screen pixels and then translating by offset_ puts the origin of
            // drawPage's drawing at the printable area's top-left rather than at the paper corner.
            painter.scale(pixelsPerUnit(), pixelsPerUnit());
            painter.translate(offset_);
            pages_.drawPage(painter, page);
        }
        cache_.emplace_front(page, std::move(picture));
        if (cache_.size() > 8)
            cache_.pop_back();
        return cache_.front().second;
    }

    const ReportPages& pages_;
    QSizeF paper_;
    QPointF offset_;
    qreal zoom_ = 1;
    bool fitting_ = true;
    // Page index and its image, with the most recently used at the front.
    std::list<std::pair<int, QImage>> cache_;
};

ReportPreview::ReportPreview(const RenderedReport& report, QWidget* parent)
    : QMainWindow(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    {
        // A long report takes a while to lay out: the hourglass, and the windows keep repainting.
        sys::BusyScope busy;
        // The callback runs while paging so windows keep repainting. The busy cursor ends with the
        // inner scope, before the widgets are built.
        pages_ = std::make_unique<ReportPages>(report, PagingOptions(), [] { sys::keepResponsive(); });
    }
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ReportPreview"));
    // A blank or whitespace-only title falls back to a fixed window title.
    setWindowTitle(report.title.trimmed().isEmpty() ? QStringLiteral("ZAL") : report.title);
    fileName_ = report.fileName;
    printer_->setPageLayout(report.layout);
    // The print dialog offers the document name as a file name: no separators in it.
    QString docName = report.title.simplified();
    docName.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("-"));
    printer_->setDocName(docName.isEmpty() ? QStringLiteral("reporte") : docName);

    // The view keeps a reference to *pages_, not a copy.
    view_ = new PageView(*pages_, this);
    setCentralWidget(view_);
    view_->moved = [this] { updatePageLabel(); };

    // Two toolbars: the pages and the zoom, then what is done with the report. When the window
    // is too narrow for both in one row, the second takes a row of its own, so that "Imprimir",
    // "Exportar a PDF" and "Cerrar" always show.
    QToolBar* bar = nullptr;
    // newBar assigns bar, and add appends to bar, so each action lands on the toolbar created most
    // recently; the order of these calls sets the layout.
    auto newBar = [&](const QString& title, const QString& name) {
        bar = addToolBar(title);
        bar->setObjectName(name);
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return bar;
    };
    // An empty key sequence leaves the action without a shortcut. The slot may be a member
    // function or a lambda.
    auto add = [&](const QString& name, const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = bar->addAction(text);
        action->setObjectName(name);
        if (!key.isEmpty())
            action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    pagesBar_ = newBar(QStringLiteral("Vista previa"), QStringLiteral("tbPreview"));
    add(QStringLiteral("actPrimera"), QStringLiteral("|<"), QKeySequence(Qt::Key_Home), &ReportPreview::firstPage)
        ->setToolTip(QStringLiteral("Primera página"));
    add(QStringLiteral("actAnterior"), QStringLiteral("<"), QKeySequence(Qt::Key_PageUp), &ReportPreview::previousPage)
        ->setToolTip(QStringLiteral("Página anterior"));
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("lblPagina"));
    pageLabel_->setAlignment(Qt::AlignCenter);
    // As wide as a long report's page numbers, so the buttons do not move from page to page.
    pageLabel_->setMinimumWidth(pageLabel_->fontMetrics().horizontalAdvance(QStringLiteral("Página 888 de 888"))
                                + pageLabel_->fontMetrics().averageCharWidth() * 2);
    bar->addWidget(pageLabel_);
    add(QStringLiteral("actSiguiente"), QStringLiteral(">"), QKeySequence(Qt::Key_PageDown), &ReportPreview::nextPage)
        ->setToolTip(QStringLiteral("Página siguiente"));
    add(QStringLiteral("actUltima"), QStringLiteral(">|"), QKeySequence(Qt::Key_End), &ReportPreview::lastPage)
        ->setToolTip(QStringLiteral("Última página"));
    bar->addSeparator();
    add(QStringLiteral("actAcercar"), QStringLiteral("Acercar"), QKeySequence(QKeySequence::ZoomIn), &ReportPreview::zoomIn);
    add(QStringLiteral("actAlejar"), QStringLiteral("Alejar"), QKeySequence(QKeySequence::ZoomOut), &ReportPreview::zoomOut);
    add(QStringLiteral("actAjustar"), QStringLiteral("Ajustar al ancho"), QKeySequence(), &ReportPreview::fitWidth);
    // Everything added from here on goes to the second toolbar, the one arrangeToolBars may move
    // to its own row.
    actionsBar_ = newBar(QStringLiteral("Reporte"), QStringLiteral("tbReporte"));
    add(QStringLiteral("actImprimir"), QStringLiteral("Imprimir"), QKeySequence(QKeySequence::Print), &ReportPreview::print);
    add(QStringLiteral("actExportar"), QStringLiteral("Exportar a PDF"), QKeySequence(),
        [this] { exportPdf(); });
    bar->addSeparator();
    // Because of WA_DeleteOnClose, closing also deletes the window.
    add(QStringLiteral("actCerrar"), QStringLiteral("Cerrar"), QKeySequence(Qt::Key_Escape), &QWidget::close);

    // A preview never keeps the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    ui::placeOnScreen(this, 0.85);
    // Sets the label once, since no scroll has happened yet to trigger it.
    updatePageLabel();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    arrangeToolBars();
}

void ReportPreview::arrangeToolBars()
{
    // One row when both toolbars fit in the width whole, else the second one below the first.
    const int spacing = style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this);
    // For example, toolbar widths of 500 and 300 with spacing 6 need 812; an 800-wide window then
    // gets two rows.
    const bool oneRow = pagesBar_->sizeHint().width() + actionsBar_->sizeHint().width() + 2 * spacing <= width();
    // Returns early when the break already matches, so repeated resizes do not keep inserting or
    // removing it.
    if (toolBarBreak(actionsBar_) == !oneRow)
        return;
    if (oneRow)
        removeToolBarBreak(actionsBar_);
    else
        insertToolBarBreak(actionsBar_);
}

int ReportPreview::pageCount() const
{
    return pages_->pageCount();
}

int ReportPreview::currentPage() const
{
    // The label is 1-based; with no pages it shows "Página 0 de 0".
    return pageCount() == 0 ? 0 : view_->currentPage() + 1;
}

qreal ReportPreview::zoomFactor() const
{
    return view_->zoom();
}

void ReportPreview::updatePageLabel()
{
    pageLabel_->setText(QStringLiteral("Página %1 de %2").arg(currentPage()).arg(pageCount()));
}

void ReportPreview::firstPage()
{
    view_->showPage(0);
    updatePageLabel();
}

void ReportPreview::previousPage()
{
    // Subtracting 2 turns the 1-based current page into the previous 0-based index; on page 1 this
    // gives -1, which showPage clamps to 0.
    view_->showPage(currentPage() - 2);
    updatePageLabel();
}

void ReportPreview::nextPage()
{
    // The 1-based current page is already the 0-based index of the next page.
    view_->showPage(currentPage());
    updatePageLabel();
}

void ReportPreview::lastPage()
{
    // With no pages this asks for -1, which showPage clamps to 0.
    view_->showPage(pageCount() - 1);
    updatePageLabel();
}

void ReportPreview::zoomIn()
{
    // Each step multiplies by 1.25 (1 → 1.25 → 1.5625), zoomOut divides by it, and both leave
    // fit-width mode.
    view_->setZoom(view_->zoom() * 1.25);
    updatePageLabel();
}

void ReportPreview::zoomOut()
{
    view_->setZoom(view_->zoom() / 1.25);
    updatePageLabel();
}

void ReportPreview::fitWidth()
{
    view_->fitWidth();
    updatePageLabel();
}

void ReportPreview::print()
{
    QPrintDialog dialog(printer_.get(), this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // printer_ is reused, so the choices made in the dialog stay for the next print.
    if (dialog.exec() == QDialog::Accepted) {
        sys::BusyScope busy;
        if (!pages_->paint(printer_.get(), [] { sys::keepResponsive(); }))
            ui::MsgBox(QStringLiteral("No se puede imprimir el reporte."), ui::vbCritical);
    }
}

namespace {
const QString kPdfSection = QStringLiteral("Vista previa");
const QString kPdfFolderKey = QStringLiteral("CarpetaPDF");
} // namespace

// Uses the saved folder if it still exists, else the Documents folder, else the home folder,
// always with native separators.
QString pdfFolder()
{
    const QString last = sys::getSetting(sys::programSettings(), kPdfSection, kPdfFolderKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QDir::toNativeSeparators(last);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir::toNativeSeparators(documents);
    return QDir::toNativeSeparators(QDir::homePath());
}

QString ReportPreview::suggestedPdfPath() const
{
    const QString name = (fileName_.isEmpty() ? QStringLiteral("reporte") : fileName_) + QStringLiteral(".pdf");
    // The folder is turned back to '/' for QDir, joined with the name, then made native again.
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(pdfFolder())).filePath(name));
}

bool ReportPreview::exportPdf()
{
    ui::OpenFileOptions options;
    options.title = QStringLiteral("Exportar a PDF");
    options.filter = QStringLiteral("Documento PDF|*.pdf");
    options.initialFolder = pdfFolder();
    options.fileName = suggestedPdfPath();
    QString path = ui::SaveFile(options);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return false;
    // The check ignores case, so "x.PDF" is kept while "x" becomes "x.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");
    QString cause;
    bool written = false;
    {
        sys::BusyScope busy;
        written = writePdf(*pages_, path, &cause, [] { sys::keepResponsive(); });
    }
    if (!written) {
        // cause is the text writePdf gave for the failure.
        ui::MsgBox(QStringLiteral("No se puede guardar el PDF: %1.").arg(cause), ui::vbCritical);
        return false;
    }
    const QFileInfo file(QDir::fromNativeSeparators(path));
    // The folder is remembered only after a successful write, so pdfFolder() offers it next time.
    sys::saveSetting(sys::programSettings(), kPdfSection, kPdfFolderKey, QDir::toNativeSeparators(file.absolutePath()));
    statusBar()->showMessage(QStringLiteral("PDF guardado en %1").arg(QDir::toNativeSeparators(file.absoluteFilePath())));
    return true;
}

QString ReportPreview::statusText() const
{
    return statusBar()->currentMessage();
}

// A windowState of 2 maximizes and 1 minimizes; any other value shows the window normally. The
// window deletes itself when closed, so the returned pointer must not be used after that.
ReportPreview* showPreview(const RenderedReport& report, int windowState)
{
    auto* window = new ReportPreview(report);
    if (windowState == 2)
        window->showMaximized();
    else if (windowState == 1)
        window->showMinimized();
    else
        window->show();
    return window;
}

} // namespace report
