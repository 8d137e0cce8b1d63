/*
 * The worksheet entry form. The user picks a taxpayer by tax id, then enters that taxpayer's
 * documents one by one: supplier, type, an optional series, number, date, expense type and amount,
 * plus the price per gallon for fuel. Each document is stored as a detail row under a header for
 * the taxpayer and the current period, and the grid lists these rows. build() binds the .ui
 * widgets, sets the data controls' sources and wires every widget event to a handler; Form_Load
 * points the controls at the database. Fields are entered in order. Each got-focus guard refuses
 * while an earlier field is missing, and each Enter handler checks its value and moves the focus
 * on. variant() flags choose how the entry form and the older forms differ. The Biblio globals
 * hold the period, the database path and the new-supplier hand-off shared with other forms.
 */
#include "worksheet/frm_planillas.h"
#include "ui_frm_planillas.h"

#include "catalogs/frm_proveedor.h"
#include "core/biblio.h"
#include "core/mdi_menu.h"
#include "platform/basic/basic.h"
#include "platform/db/database.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/data_control.h"
#include "platform/ui/db_combo.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/masked_box.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/sizing.h"
#include "platform/ui/status_bar.h"
#include "worksheet/worksheet_print.h"
#include "worksheet/store.h"

#include <QAction>

using namespace worksheet;

namespace {
// Message-box titles: kPlanilla titles the refusals of a tax id, and kZal titles most of the other
// messages.
const QString kPlanilla = QStringLiteral(" ZAL(Planilla EKO)...");
const QString kZal = QStringLiteral(" ZAL");
// The date mask for txtFecha. loadStoredAmounts drops it and puts it back so that a formatted date
// can be set whole.
const QString kDateMask = QStringLiteral("##/##/####");
// The display format of the three amount boxes. The fitToChars widths in build() are counted for
// it, with 16 characters for the largest amount once separators are added.
const QString kAmountFormat = QStringLiteral("##,###,##0.00");

// Refusal texts shared by the guards and the Enter handlers. The leading space is part of the text
// shown.
const QString kNoNit = QStringLiteral(" Debe ingresar un nit...");
const QString kBadNit = QStringLiteral(" Este no es un nit válido...");
const QString kNoTaxpayer = QStringLiteral(" Debe seleccionar un Contribuyente válido...");
const QString kNoSupplier = QStringLiteral(" Debe seleccionar un proveedor válido...");
const QString kNoType = QStringLiteral(" Debe seleccionar un Tipo de Documento válido...");
const QString kNoExpense = QStringLiteral(" Debe seleccionar un Tipo de Gasto válido...");
const QString kNumeric = QStringLiteral(" Debe ingresar un cantidad numérica...");

// The refusal of a guard on entering a field: its message, and the focus to the field named.
void refuse(QWidget* field, const QString& text, const QString& title = QString())
{
    ui::Refuse(field, text, ui::vbInformation, title);
}

// Shows a message without moving the focus. Callers that must send the user back to a field call
// SetFocus themselves afterwards.
void info(const QString& text, const QString& title = QString())
{
    ui::MsgBox(text, ui::vbInformation, title);
}

QString orEmpty(const QVariant& v)
{
    // A null field reads as an empty string. This lets takeTaxpayer build the address from several
    // fields with every separator in place even when some part is null.
    return v.isNull() ? QString() : basic::CStr(v);
}

// The three menu entries a loaded worksheet locks.
void lockMenus(bool enabled)
{
    // Called with false on each activation and with true on unload. The three entries therefore
    // stay disabled from the form's first activation until it is unloaded; deactivation leaves
    // them as they are.
    MDIMenu::setEntriesEnabled({&MDIMenu::mn00301, &MDIMenu::mn00203, &MDIMenu::mn00104}, enabled);
}
} // namespace

// setupUi must run before build(), because build() finds every widget by its object name.
frmPlanillas::frmPlanillas(QWidget* parent)
    : WorksheetForm(Variant::entryForm(), parent), layout_(std::make_unique<Ui::frmPlanillas>())
{
    layout_->setupUi(this);
    build();
}

// This constructor sets up no layout and does not call build() itself.
frmPlanillas::frmPlanillas(const Variant& variant, QWidget* parent) : WorksheetForm(variant, parent) {}

namespace {
template <typename T>
void bind(QWidget* form, T*& control, const char* name)
{
    control = form->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT_X(control, "frmPlanillas::build", name);
}
} // namespace

void frmPlanillas::build()
{
// The macro turns the member's name into the searched name, so each member must have exactly that
// object name in the .ui file.
#define ZAL_BIND(name) bind(this, name, #name)
    ZAL_BIND(lblActual);
    ZAL_BIND(fraEncabezado);
    ZAL_BIND(fraDetalle);
    ZAL_BIND(cmbContrib);
    ZAL_BIND(txtNombre);
    ZAL_BIND(txtDireccion);
    ZAL_BIND(txtNitPat);
    ZAL_BIND(txtNomPat);
    ZAL_BIND(cmbProvee);
    ZAL_BIND(cmbNProvee);
    ZAL_BIND(cmbTipo);
    ZAL_BIND(lblSerie);
    ZAL_BIND(txtSerie);
    ZAL_BIND(txtDoc);
    ZAL_BIND(txtFecha);
    ZAL_BIND(cmbGasto);
    ZAL_BIND(txtCantidad);
    ZAL_BIND(lblUnitario);
    ZAL_BIND(txtUnitario);
    ZAL_BIND(lblTotal);
    ZAL_BIND(txtCalculos);
    ZAL_BIND(cmdLimpiar);
    ZAL_BIND(cmdGrabar);
    ZAL_BIND(cmdBorrar);
    ZAL_BIND(cmdImprime);
    ZAL_BIND(cmdSalir);
    ZAL_BIND(grdDetalle);
    ZAL_BIND(txtTotfac);
    ZAL_BIND(txtEKO);
    ZAL_BIND(dtContribuyente);
    ZAL_BIND(dtDetalle);
    ZAL_BIND(dtEnc);
    ZAL_BIND(dtGastos);
    ZAL_BIND(dtProvee);
    ZAL_BIND(Stat);
#undef ZAL_BIND

    setMdiChild(true);
    // The grid takes what the fields leave of the area's height.
    setFillsAreaHeight(true);
    // The print button and all five data controls are hidden. The data controls only serve as
    // record sources for the combos, the grid and the lookups.
    cmdImprime->setVisible(false);
    for (ui::DataControl* d : {dtContribuyente, dtDetalle, dtEnc, dtGastos, dtProvee})
        d->setVisible(false);

    // Taxpayers and suppliers come from whole tables; headers and expense types come from SQL,
    // with expense types sorted by description. The detail query depends on the variant and starts
    // with a null header number.
    dtContribuyente->setRecordSource(QStringLiteral("Contribuyentes"));
    dtEnc->setRecordSource(QStringLiteral("SELECT [Planilla_Enc].* FROM  [Planilla_Enc];"));
    dtGastos->setRecordSource(QStringLiteral("SELECT * FROM Gastos Order By Descripcion;"));
    dtProvee->setRecordSource(QStringLiteral("Proveedores"));
    dtDetalle->setRecordSource(detailQuery(variant(), QVariant()));

    // Each combo lists one column and binds another. The taxpayer combo lists Nit but binds No, so
    // an empty BoundText means the typed tax id matched no taxpayer. Both supplier combos bind
    // Nit, which is how the id box and the name box are kept in step by copying BoundText between
    // them.
    cmbContrib->setRowSource(dtContribuyente);
    cmbContrib->setListField(QStringLiteral("Nit"));
    cmbContrib->setBoundColumn(QStringLiteral("No"));
    cmbProvee->setRowSource(dtProvee);
    cmbProvee->setListField(QStringLiteral("Nit"));
    cmbProvee->setBoundColumn(QStringLiteral("Nit"));
    cmbNProvee->setRowSource(dtProvee);
    cmbNProvee->setListField(QStringLiteral("Nombre"));
    cmbNProvee->setBoundColumn(QStringLiteral("Nit"));
    cmbGasto->setRowSource(dtGastos);
    cmbGasto->setListField(QStringLiteral("Descripcion"));
    cmbGasto->setBoundColumn(QStringLiteral("Codigo"));

    // A blank prompt, the ##/##/#### mask and 10 characters hold exactly a dd/mm/yyyy date.
    txtFecha->setPromptChar(QLatin1Char(' '));
    txtFecha->setMask(kDateMask);
    txtFecha->setMaxLength(10);
    for (ui::MaskedBox* box : {txtCantidad, txtUnitario, txtCalculos})
        box->setFormat(kAmountFormat);
    // 13 characters take the largest amount unformatted, 9999999999.99; 10 take the largest price,
    // 9999999.99.
    txtCantidad->setMaxLength(13);
    txtUnitario->setMaxLength(10);
    txtSerie->setMaxLength(10);
    txtDoc->setMaxLength(20);

    // Every box shows its longest text whole.
    cmbContrib->lineEdit()->setMaxLength(14);
    cmbProvee->lineEdit()->setMaxLength(15);   // the 15th character is refused with a message
    ui::fitToChars(cmbContrib, 14, false);
    ui::fitToChars(cmbProvee, 15, false);
    ui::fitToChars(cmbNProvee, 50);   // a supplier's name as the catalogue keeps it
    ui::fitToChars(cmbTipo, 22);
    ui::fitToChars(cmbGasto, 60);     // an expense type's description
    txtCalculos->setMaxLength(13);
    ui::fitToMaxLength(this);
    // Amounts show formatted: the longest typed amount with its thousands separators.
    ui::fitToChars(txtCantidad, 16, false);   // 9999999999.99 shows as 9,999,999,999.99
    ui::fitToChars(txtCalculos, 16, false);
    ui::fitToChars(txtUnitario, 12, false);   // 9999999.99 shows as 9,999,999.99
    ui::fitToChars(txtTotfac, 14, false);
    ui::fitToChars(txtEKO, 14, false);
    // Names (90 and 85 characters) show 66 at the form's smallest, where the form still fits a
    // 1280×800 screen's room; they grow with the window.
    ui::fitToChars(txtNombre, 66);
    ui::fitToChars(txtNitPat, 14, false);
    ui::fitToChars(txtNomPat, 66);

    // The grid is bound to dtDetalle, so whatever changes that control's record set (setDetalle, a
    // requery) changes the rows shown.
    grdDetalle->setDataSource(dtDetalle);
    // The caption shares the buttons' row, so that the grid keeps that row's height. (For the same
    // reason the .ui sets the rows 4 pixels apart, not the style's 6, and its frames' margins
    // above and below at 6: the grid shows four whole rows in the 1024×548 that a desktop panel
    // and a title bar leave of a 1024×600 screen. The rows of boxes inside it say their own
    // spacing, 6, which they would otherwise take from the rows' 4, or lose.)
    grdDetalle->setCaptionLabel(findChild<QLabel*>(QStringLiteral("grdDetalle_caption")));
    grdDetalle->setCaption(QStringLiteral("LISTADO DE DOCUMENTOS..."));
    // In each column, the second argument is a field of dtDetalle's query. The amount column uses
    // the variant's own grid format.
    grdDetalle->addColumn(QStringLiteral("Nit Prov."), QStringLiteral("Provee"));
    grdDetalle->addColumn(QStringLiteral("Nombre Proveedor"), QStringLiteral("Nombre"));
    grdDetalle->addColumn(QStringLiteral("Fecha"), QStringLiteral("Fecha"), QStringLiteral("Short Date"));
    grdDetalle->addColumn(QStringLiteral("Tipo"), QStringLiteral("DisTipo"));
    grdDetalle->addColumn(QStringLiteral("Serie"), QStringLiteral("Serie"));
    grdDetalle->addColumn(QStringLiteral("No. Docto."), QStringLiteral("NoDoc"));
    grdDetalle->addColumn(QStringLiteral("Valor"), QStringLiteral("Monto"), variant().gridAmountFormat);

    // Panel 1 shows the date and panel 2 the time. Panel 3 holds the field prompt: the got-focus
    // handlers write it through prompt(), and most lost-focus handlers clear it.
    Stat->panel(1).setStyle(ui::StatusPanel::Style::Date);
    Stat->panel(2).setStyle(ui::StatusPanel::Style::Time);
    Stat->panel(3).setText(QString());

    // The shared WorksheetForm base works on these widgets. They are handed over only after every
    // member has been bound above.
    WorksheetControls c;
    c.dtDetalle = dtDetalle;
    c.dtEnc = dtEnc;
    c.grdDetalle = grdDetalle;
    c.txtTotfac = txtTotfac;
    c.txtEKO = txtEKO;
    c.cmbContrib = cmbContrib;
    c.taxpayerBoxes = {txtNombre, txtDireccion, txtNitPat, txtNomPat};
    c.cmbProvee = cmbProvee;
    c.cmbNProvee = cmbNProvee;
    c.txtSerie = txtSerie;
    c.txtDoc = txtDoc;
    c.txtFecha = txtFecha;
    c.cmbGasto = cmbGasto;
    c.txtCantidad = txtCantidad;
    c.txtUnitario = txtUnitario;
    c.txtCalculos = txtCalculos;
    c.fuelControls = {lblUnitario, txtUnitario, lblTotal, txtCalculos};
    setUpWorksheet(c);
    // The fuel boxes and the series start hidden. cmbTipo_Click shows the series only for types
    // that carry one, and the fuel paths call showFuel(true).
    showFuel(false);
    lblSerie->setVisible(false);
    txtSerie->setVisible(false);
    refuseControlCharacters(this);
    // Boxes that only show (the taxpayer's, the total and the credit) take a click, not a Tab.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        if (box->isReadOnly())
            box->setFocusPolicy(Qt::ClickFocus);

    // Buttons.
    onClick(cmdLimpiar, [this] { cmdLimpiar_Click(); });
    // LimpiarConFoco is true only while the Clear button holds the focus; txtFecha_GotFocus reads
    // it.
    onGotFocus(cmdLimpiar, [this] { cmdLimpiar_GotFocus(); });
    onLostFocus(cmdLimpiar, [this] { cmdLimpiar_LostFocus(); });
    onClick(cmdSalir, [this] { cmdSalir_Click(); });
    onClick(cmdGrabar, [this] { cmdGrabar_Click(); });
    onClick(cmdBorrar, [this] { cmdBorrar_Click(); });
    onClick(cmdImprime, [this] { cmdImprime_Click(); });

    // Taxpayer.
    onKeyPress(cmbContrib, [this](int& k) { cmbContrib_KeyPress(k); });
    // A click on a combo is handled as Enter (key 13), so picking from the list runs the same
    // checks as typing and pressing Enter.
    onClick(cmbContrib, [this] { int k = 13; cmbContrib_KeyPress(k); });
    onGotFocus(cmbContrib, [this] { prompt(QStringLiteral("Seleccione su nit(Persona que declara)...")); });
    onLostFocus(cmbContrib, [this] { prompt(QString()); });

    // Supplier.
    onChange(cmbProvee, [this] { cmbProvee_Change(); });
    onKeyPress(cmbProvee, [this](int& k) { cmbProvee_KeyPress(k); });
    onClick(cmbProvee, [this] { int k = 13; cmbProvee_KeyPress(k); });
    onGotFocus(cmbProvee, [this] { cmbProvee_GotFocus(); });
    onLostFocus(cmbProvee, [this] { prompt(QString()); });
    onKeyPress(cmbNProvee, [this](int& k) { cmbNProvee_KeyPress(k); });
    onClick(cmbNProvee, [this] { int k = 13; cmbNProvee_KeyPress(k); });
    onGotFocus(cmbNProvee, [this] { cmbNProvee_GotFocus(); });
    onLostFocus(cmbNProvee, [this] { cmbNProvee_LostFocus(); });

    // Document.
    onClick(cmbTipo, [this] { cmbTipo_Click(); });
    // In the type and expense combos, Enter is consumed (set to 0) and handled as a click.
    onKeyPress(cmbTipo, [this](int& k) { if (k == 13) { k = 0; cmbTipo_Click(); } });
    onGotFocus(cmbTipo, [this] { cmbTipo_GotFocus(); });
    onLostFocus(cmbTipo, [this] { prompt(QString()); });
    onGotFocus(txtSerie, [this] {
        prompt(QStringLiteral("Ingrese la serie de la Factura que ingresara(sin guiones o espacios en blanco)..."));
    });
    // In the series box, Enter only moves on to the number; the series is upper-cased when the box
    // is left.
    onKeyPress(txtSerie, [this](int& k) { if (k == 13) { k = 0; SetFocus(txtDoc); } });
    onLostFocus(txtSerie, [this] { txtSerie_LostFocus(); });
    onChange(txtDoc, [this] { txtDoc_Change(); });
    onGotFocus(txtDoc, [this] { txtDoc_GotFocus(); });
    onKeyPress(txtDoc, [this](int& k) { txtDoc_KeyPress(k); });
    onLostFocus(txtDoc, [this] { prompt(QString()); });
    onGotFocus(txtFecha, [this] { txtFecha_GotFocus(); });
    onKeyPress(txtFecha, [this](int& k) { txtFecha_KeyPress(k); });
    onLostFocus(txtFecha, [this] { txtFecha_LostFocus(); });

    // Expense type and amounts.
    onClick(cmbGasto, [this] { cmbGasto_Click(); });
    onKeyPress(cmbGasto, [this](int& k) { if (k == 13) { k = 0; cmbGasto_Click(); } });
    onGotFocus(cmbGasto, [this] { cmbGasto_GotFocus(); });
    onLostFocus(cmbGasto, [this] { cmbGasto_LostFocus(); });
    onChange(txtCantidad, [this] { txtCantidad_Change(); });
    onGotFocus(txtCantidad, [this] { txtCantidad_GotFocus(); });
    onKeyPress(txtCantidad, [this](int& k) { txtCantidad_KeyPress(k); });
    onLostFocus(txtCantidad, [this] { txtCantidad_LostFocus(); });
    onChange(txtUnitario, [this] { txtUnitario_Change(); });
    // A change of expense type also reworks the amount without tax, because the fuel rate is
    // looked up from the expense text.
    onChange(cmbGasto, [this] { updateAmountWithoutTax(); });
    onKeyPress(txtUnitario, [this](int& k) { txtUnitario_KeyPress(k); });
    onLostFocus(txtUnitario, [this] { txtUnitario_LostFocus(); });
    onLostFocus(txtCalculos, [this] { txtCalculos_LostFocus(); });

    onDblClick(grdDetalle, [this] { grdDetalle_DblClick(); });
}

frmPlanillas::~frmPlanillas() = default;

// Asks for the form's minimum plus the height the grid lacks to show kRowsWanted rows. For
// example, if heightForRows gives 120 and the grid's least height is 80, the form asks for 40
// more. It never asks for less than the minimum.
QSize frmPlanillas::roomWanted() const
{
    const int gridLeast = qMax(grdDetalle->minimumHeight(), grdDetalle->minimumSizeHint().height());
    const int more = ui::heightForRows(grdDetalle, kRowsWanted) - gridLeast;
    return minimumSizeHint() + QSize(0, qMax(0, more));
}

void frmPlanillas::prompt(const QString& text)
{
    // An empty text clears the prompt panel.
    Stat->panel(3).setText(text);
}

// ---- Life cycle ----

void frmPlanillas::Form_Load()
{
    for (ui::DataControl* d : {dtContribuyente, dtDetalle, dtEnc, dtGastos, dtProvee}) {
        // Every data control opens the database named in Biblio::gBaseDatos with the same connect
        // string. This must happen before any of them is refreshed below.
        d->setDatabaseName(Biblio::gBaseDatos.toString());
        d->setConnect(QStringLiteral(";PWD=MIRVOSK"));
    }
    // The current period comes from the configuration key DefaultPer. The label reads gPeriodoDel
    // and gPeriodoAl as they stand, since this method does not set them.
    Biblio::gPeriodo = Biblio::LeeConfiguracion(QStringLiteral("DefaultPer"));
    lblActual->setText(Biblio::gPeriodo.isEmpty()
                           ? QStringLiteral("Período Actual: < Ninguno >")
                           : QStringLiteral("Período Actual: ") + Biblio::gPeriodoDel + QStringLiteral(" - ")
                               + Biblio::gPeriodoAl);
    UltimaColumna = 999;
    Biblio::gNitProveedor.clear();
    Biblio::gProveedorNuevo = false;
    // Marks a worksheet form as open for the supplier hand-off. An id left in gNitProveedor from
    // before is dropped so that activation does not take it.
    Biblio::gPlanillaAbierta = true;
    // The document types depend on the period number, so they are loaded on each Form_Load.
    CargaTiposDoc();
    // Each refresh is tried on its own: a control whose source fails is skipped, and the form
    // opens with whatever did load. dtDetalle is not refreshed here; it gets its query through
    // setDetalle.
    for (ui::DataControl* d : {dtContribuyente, dtEnc, dtGastos, dtProvee}) {
        try {
            d->Refresh();
        } catch (const db::DbError&) {
        }
    }
    try {
        setDetalle(detailQuery(variant(), QVariant()));
    } catch (const db::DbError&) {
    }
    // Only some variants show zero totals on load; the others leave both boxes as they are.
    if (variant().totalsShownAtLoad) {
        txtTotfac->setText(shownAmount(0));
        txtEKO->setText(shownAmount(0));
    }
}

void frmPlanillas::Form_Activate()
{
    ui::setMousePointer(ui::vbDefault);
    // On every activation the supplier, taxpayer and expense catalogues are requeried. Rows added
    // meanwhile in other forms, such as a supplier created from EncProveedor, then appear in the
    // combos.
    for (ui::DataControl* d : {dtProvee, dtContribuyente, dtGastos}) {
        try {
            d->Recordset().requery();
            d->UpdateControls();
        } catch (const db::DbError&) {
        }
    }
    // Restores the taxpayer kept at deactivation by its bound value (the taxpayer's No), not by
    // its typed tax id.
    if (!ContribAnterior.trimmed().isEmpty())
        cmbContrib->setBoundText(ContribAnterior);
    // Set on coming back from the supplier form: the supplier in gNitProveedor is taken as though
    // it were typed and entered.
    if (Biblio::gProveedorNuevo)
        takeNewSupplier();
    lockMenus(false);
}

void frmPlanillas::takeNewSupplier()
{
    // The hand-off is cleared before the Enter runs, so a later activation does not take the same
    // supplier again. The Enter then finds it in the catalogue that Form_Activate has just
    // requeried.
    cmbProvee->setText(Biblio::gNitProveedor);
    Biblio::gNitProveedor.clear();
    Biblio::gProveedorNuevo = false;
    int k = 13;
    cmbProvee_KeyPress(k);
}

void frmPlanillas::Form_Deactivate()
{
    // Deactivation drops the supplier and the document fields. It keeps the taxpayer's bound No
    // for the next activation; an empty one leaves the previous ContribAnterior in place.
    cmbProvee->setBoundText(QString());
    LimpiaDet(1);
    if (!cmbContrib->BoundText().isEmpty())
        ContribAnterior = cmbContrib->BoundText();
}

void frmPlanillas::Form_Unload(int& Cancel)
{
    // Cancel is never set, so unloading always goes ahead.
    Q_UNUSED(Cancel);
    lockMenus(true);
    // The entry form and the print form may both be open: the hand-off flag stays on while
    // the other one still is, or a supplier created for the entry form would be dropped.
    Biblio::gPlanillaAbierta = Biblio::worksheetFormOpen(this);
}

void frmPlanillas::cmdLimpiar_Click()
{
    // Level 0 is used only by this button.
    LimpiaDet(0);
}

void frmPlanillas::cmdLimpiar_GotFocus()
{
    LimpiarConFoco = true;
}

void frmPlanillas::cmdLimpiar_LostFocus()
{
    LimpiarConFoco = false;
}

void frmPlanillas::fullClearFocus()
{
    // After a full clear the focus goes to the taxpayer box.
    SetFocus(cmbContrib);
}

void frmPlanillas::cmdSalir_Click()
{
    Unload();
}

// ---- Print ----

void frmPlanillas::cmdImprime_Click()
{
    printShown(worksheetPrint());
}

void frmPlanillas::printShown(const printing::WorksheetPrint& print)
{
    printing::printWorksheet(rptImprime, print);
}

printing::WorksheetPrint frmPlanillas::worksheetPrint() const
{
    printing::WorksheetPrint print;
    // The taxpayer as typed, not its bound No. The period and the database come from the Biblio
    // globals, not from the form.
    print.taxpayerText = cmbContrib->Text();
    // The worksheet shown prints, with the name shown; a taxpayer whose lookup found no worksheet
    // has none to print.
    if (!headerNo().isNull())
        print.headerNo = headerNo().toLongLong();
    print.name = txtNombre->text();
    print.periodDel = Biblio::gPeriodoDel;
    print.periodAl = Biblio::gPeriodoAl;
    print.databasePath = Biblio::gBaseDatos.toString();
    // The credit is taken as the box shows it, already formatted.
    print.credit = txtEKO->text();
    return print;
}

// ---- Document types ----

void frmPlanillas::CargaTiposDoc()
{
    // Each item carries its type code as data. An index of -1 leaves no type chosen, so tipoCode()
    // gives -1 and currentText() is empty until the user picks one.
    cmbTipo->clear();
    for (const DocType& t : documentTypes(Biblio::gPeriodoNo))
        cmbTipo->addItem(t.name, t.code);
    cmbTipo->setCurrentIndex(-1);
}

int frmPlanillas::tipoCode() const
{
    // -1 when no type is chosen; otherwise the code stored with the item.
    return cmbTipo->currentIndex() < 0 ? -1 : cmbTipo->currentData().toInt();
}

// ---- Taxpayer and supplier ----

void frmPlanillas::cmbContrib_KeyPress(int& KeyAscii)
{
    // Only Enter acts, and it is consumed so the key goes no further.
    if (KeyAscii != 13)
        return;
    KeyAscii = 0;
    // takeTaxpayer refuses an empty or invalid tax id, and also a lookup error other than
    // NoCurrentRecord (silently, in that case).
    if (!takeTaxpayer())
        return;
    // A valid tax id that is no taxpayer's: the older forms end here, silently, with the
    // worksheet shown before still in the grid.
    if (variant().unknownTaxpayerStops && cmbContrib->BoundText().isEmpty())
        return;
    // Encuentra receives the bound No. In variants that let an unknown tax id through, that No is
    // empty.
    Encuentra(cmbContrib->BoundText());
    SetFocus(cmbProvee);
}

bool frmPlanillas::takeTaxpayer()
{
    const QString text = cmbContrib->Text();
    if (text.trimmed().isEmpty()) {
        info(kNoNit, kPlanilla);
        SetFocus(cmbContrib);
        return false;
    }
    if (!Biblio::ValidaNit(text)) {
        info(kBadNit, kPlanilla);
        SetFocus(cmbContrib);
        return false;
    }
    // The fields are cleared only after the tax id has passed both checks, so a refused id leaves
    // the form as it was.
    LimpiaDet(1);
    try {
        db::Recordset rs = dtContribuyente->Recordset();
        // Looks the taxpayer up by tax id. With no match, the taxpayer boxes keep whatever
        // LimpiaDet(1) left in them.
        rs.findFirst(QStringLiteral("[Nit] = ") + db::quoteLiteral(text));
        if (!rs.noMatch()) {
            const auto f = [&](const char* name) { return orEmpty(rs.field(QString::fromLatin1(name))); };
            ui::setTextFromStart(txtNombre, f("Nombre"));
            // For example, Calle "5", Casa "12", Zona "3" and ColoniaB "Centro" give "5 12 Z. 3
            // Centro". A null Casa gives "5  Z. 3 Centro", keeping both spaces.
            ui::setTextFromStart(txtDireccion, f("Calle") + QStringLiteral(" ") + f("Casa") + QStringLiteral(" Z. ")
                                                   + f("Zona") + QStringLiteral(" ") + f("ColoniaB"));
            txtNitPat->setText(f("NPat"));
            ui::setTextFromStart(txtNomPat, f("NomPat"));
        }
    } catch (const db::DbError& e) {
        // NoCurrentRecord still counts as taken, so the caller goes on; any other error refuses
        // without a message.
        if (e.number() != db::err::NoCurrentRecord)
            return false;
    }
    return true;
}

void frmPlanillas::cmbProvee_Change()
{
    const QString text = cmbProvee->Text();
    // The box's max length of 15 lets a 15th character in only for it to be refused here. For
    // example, "123456789012345" becomes "12345678901234" and the focus stays in the box.
    if (text.size() >= 15) {
        ui::MsgBox(QStringLiteral("El Nit nom puede ser mayor de 14 posiciones..."), ui::vbInformation);
        cmbProvee->setText(text.left(text.size() - 1));
        SetFocus(cmbProvee);
    }
    // Any change to the id unbinds the name box and clears the document fields, so the name shown
    // no longer belongs to an earlier id.
    cmbNProvee->setBoundText(QString());
    LimpiaDet(2);
}

void frmPlanillas::cmbProvee_KeyPress(int& KeyAscii)
{
    // Biblio::taxIdKeyIsEnter decides which keys count as Enter in this box.
    if (!Biblio::taxIdKeyIsEnter(KeyAscii))
        return;
    // Reset on each Enter. EncProveedor sets it when the user agrees to create the supplier, and
    // cmbTipo_GotFocus reads it.
    catalogueAsked_ = false;
    const QString text = cmbProvee->Text();
    // An empty or all-zero id is refused; "000", for example, reads as 0. Leading zeros are
    // stripped before the tax id check, so "00123" is checked and kept as "123".
    if (text.trimmed().isEmpty() || (basic::IsNumeric(text) && basic::Val(text) == 0)) {
        info(kNoNit, kPlanilla);
        SetFocus(cmbProvee);
        return;
    }
    cmbProvee->setText(Biblio::QuitaCerosIzquierda(text));
    if (!Biblio::ValidaNit(cmbProvee->Text())) {
        info(kBadNit, kPlanilla);
        SetFocus(cmbProvee);
        return;
    }
    // EncProveedor sets this when the id is not in the catalogue. The focus then stays wherever
    // the creation question or the supplier form left it.
    ProveedorNoExiste = false;
    LimpiaDet(2);
    EncProveedor();
    if (ProveedorNoExiste)
        return;
    // An id found with no bound value goes to the name box to be chosen. A bound one fills the
    // name box and moves on to the type.
    if (cmbProvee->BoundText().trimmed().isEmpty()) {
        SetFocus(cmbNProvee);
    } else {
        cmbNProvee->setBoundText(cmbProvee->BoundText());
        SetFocus(cmbTipo);
    }
}

void frmPlanillas::EncProveedor()
{
    const QString text = cmbProvee->Text();
    // An empty id returns at once, leaving ProveedorNoExiste false.
    if (text.isEmpty())
        return;
    bool found = false;
    try {
        db::Recordset rs = dtProvee->Recordset();
        rs.findFirst(QStringLiteral("[Nit] = ") + db::quoteLiteral(text));
        // A lookup error counts as not found, so it also leads to the creation question.
        found = !rs.noMatch();
    } catch (const db::DbError&) {
    }
    if (found) {
        cmbNProvee->setBoundText(cmbProvee->BoundText());
        SetFocus(cmbTipo);
        return;
    }
    ProveedorNoExiste = true;
    if (ui::MsgBox(QStringLiteral(" Este proveedor no existe desea crearlo??"), ui::vbYesNo | ui::vbQuestion, kZal)
        == ui::vbYes) {
        // The hand-off: gNitProveedor holds the id, and gProveedorNuevo stays false until it is
        // set elsewhere and read by Form_Activate. The supplier form opens with this id typed and
        // its own Enter already run.
        Biblio::gNitProveedor = text;
        Biblio::gProveedorNuevo = false;
        catalogueAsked_ = true;
        frmProveedor* f = MDIMenu::showForm<frmProveedor>();
        f->cmbNit->setText(text);
        int k = 13;
        f->cmbNit_KeyPress(k);
        f->activateWindow();
    } else {
        // Declining clears from level 1, a wider clear than the id's own level 2.
        LimpiaDet(1);
    }
}

void frmPlanillas::cmbProvee_GotFocus()
{
    // Without a bound taxpayer, the supplier cannot be entered and the focus goes back to the
    // taxpayer.
    if (cmbContrib->BoundText().isEmpty()) {
        refuse(cmbContrib, kNoTaxpayer);
        return;
    }
    // A taxpayer that is bound but shows no name is loaded by running its Enter; Form_Activate,
    // for example, restores only the bound value.
    if (txtNombre->text().isEmpty()) {
        int k = 13;
        cmbContrib_KeyPress(k);
    }
    if (cmbProvee->BoundText().isEmpty() && cmbNProvee->BoundText().isEmpty()) {
        // Re-sorting the catalogue by Nit and refreshing it may change the combo's text, so the
        // typed text is saved and put back.
        const QString text = cmbProvee->Text();
        try {
            dtProvee->setRecordSource(QStringLiteral("SELECT * FROM Proveedores Order By [Nit];"));
            dtProvee->Refresh();
        } catch (const db::DbError&) {
        }
        if (cmbProvee->Text() != text)
            cmbProvee->setText(text);
    }
    prompt(QStringLiteral("Seleccione/Ingrese el nit de su proveedor(sin guiones o espacios en blanco)..."));
}

void frmPlanillas::cmbNProvee_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13)
        return;
    KeyAscii = 0;
    LimpiaDet(2);
    const QString nit = cmbNProvee->BoundText();
    if (nit.isEmpty()) {
        info(QStringLiteral(" Debe seleccionar un Proveedor válido..."), QStringLiteral(" Sistema Dravo..."));
        SetFocus(cmbNProvee);
        return;
    }
    cmbProvee->setBoundText(nit);
    int k = 13;
    cmbProvee_KeyPress(k);
    SetFocus(cmbTipo);
}

void frmPlanillas::cmbNProvee_GotFocus()
{
    // Runs the id's Enter when the two boxes disagree. When no supplier is bound at all, the
    // catalogue is re-sorted by name for browsing.
    if (cmbNProvee->BoundText() != cmbProvee->BoundText()) {
        int k = 13;
        cmbProvee_KeyPress(k);
    }
    if (!cmbProvee->BoundText().isEmpty())
        cmbNProvee->setBoundText(cmbProvee->BoundText());
    if (cmbProvee->BoundText().isEmpty() && cmbNProvee->BoundText().isEmpty()) {
        try {
            dtProvee->setRecordSource(QStringLiteral("SELECT * FROM Proveedores Order By [Nombre];"));
            dtProvee->Refresh();
        } catch (const db::DbError&) {
        }
    }
    prompt(QStringLiteral("Seleccione el nombre su proveedor..."));
}

void frmPlanillas::cmbNProvee_LostFocus()
{
    // A name chosen without Enter runs the name's Enter when the box is left, so the id box
    // follows it.
    if (cmbProvee->BoundText().isEmpty() && !cmbNProvee->BoundText().isEmpty()) {
        int k = 13;
        cmbNProvee_KeyPress(k);
    }
    prompt(QString());
}

// ---- Document fields ----

void frmPlanillas::cmbTipo_GotFocus()
{
    // Only an id box with neither a bound value nor text is refused. A typed but unbound id is let
    // through and resolved below.
    if (cmbProvee->BoundText().isEmpty()) {
        if (cmbProvee->Text().trimmed().isEmpty()) {
            refuse(cmbProvee, kNoSupplier);
            return;
        }
    }
    if (cmbNProvee->Text().isEmpty() || cmbNProvee->BoundText().isEmpty()
        || cmbNProvee->BoundText() != cmbProvee->BoundText()) {
        // With no name bound, the catalogue is requeried first, since a supplier may just have
        // been created, and then the id's Enter is run again. The typed text is put back because
        // the requery may change it.
        if (cmbNProvee->BoundText().isEmpty()) {
            const QString text = cmbProvee->Text();
            try {
                dtProvee->Recordset().requery();
                dtProvee->UpdateControls();
            } catch (const db::DbError&) {
            }
            if (cmbProvee->Text() != text)
                cmbProvee->setText(text);
            int k = 13;
            cmbProvee_KeyPress(k);
            // Still no name: the name box's Enter says so, unless the supplier is being created
            // in the catalogue, which has the focus now.
            if (cmbNProvee->Text().trimmed().isEmpty() && !catalogueAsked_) {
                cmbNProvee->setBoundText(cmbProvee->Text());
                int k2 = 13;
                cmbNProvee_KeyPress(k2);
            }
        } else if (cmbNProvee->BoundText() != cmbProvee->BoundText()) {
            // Both boxes are bound but to different suppliers: the id box follows the name box.
            cmbProvee->setBoundText(cmbNProvee->BoundText());
        }
    }
    prompt(QStringLiteral("Seleccione el tipo de doc. que ingresara..."));
}

void frmPlanillas::cmbTipo_Click()
{
    const QString text = cmbTipo->currentText();
    // No type chosen: refused, and the focus stays on the type.
    if (text.isEmpty()) {
        info(kNoType, kZal);
        SetFocus(cmbTipo);
        return;
    }
    // A new type clears the fields after it. The series shows only for types that the variant says
    // carry one, and the focus goes to the series or straight to the number.
    LimpiaDet(4);
    const bool serie = carriesSeries(variant(), tipoCode());
    lblSerie->setVisible(serie);
    txtSerie->setVisible(serie);
    SetFocus(serie ? static_cast<QWidget*>(txtSerie) : txtDoc);
}

void frmPlanillas::txtSerie_LostFocus()
{
    if (!txtSerie->text().isEmpty())
        txtSerie->setText(txtSerie->text().toUpper());
    prompt(QString());
}

void frmPlanillas::txtDoc_Change()
{
    LimpiaDet(3);
}

void frmPlanillas::txtDoc_GotFocus()
{
    // Supplier and type must be set before the number. After the guard, the name box wins when the
    // two supplier boxes disagree.
    if (!guardSupplierAndType())
        return;
    if (cmbNProvee->BoundText().isEmpty())
        cmbNProvee->setBoundText(cmbProvee->BoundText());
    else if (cmbNProvee->BoundText() != cmbProvee->BoundText())
        cmbProvee->setBoundText(cmbNProvee->BoundText());
    // Cleared on entering the number and set by its Enter; txtFecha_GotFocus reads it.
    DocConfirmado = false;
    prompt(QStringLiteral("Ingrese el No. de Docto. que desea ingresar..."));
}

void frmPlanillas::txtDoc_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13)
        return;
    KeyAscii = 0;
    // Set before the check, so leaving after a refused number does not run the check again from
    // the date.
    DocConfirmado = true;
    const QString text = txtDoc->text();
    // The number is stored as text but must read as numeric.
    if (text.trimmed().isEmpty() || !basic::IsNumeric(text)) {
        info(QStringLiteral(" Debe ingresar un Número de Documento válido..."), kZal);
        SetFocus(txtDoc);
        return;
    }
    // Loads the stored document when one matches the key; either way the focus then ends on the
    // date.
    EncProvee();
    SetFocus(txtFecha);
}

void frmPlanillas::txtFecha_GotFocus()
{
    // Reaching the date without pressing Enter on the number runs that Enter, so a stored document
    // still loads. This is skipped while the Clear button holds the focus.
    if (!DocConfirmado && !LimpiarConFoco) {
        int k = 13;
        txtDoc_KeyPress(k);
    }
    prompt(QStringLiteral("Ingrese la fecha del documento en la forma de dd/mm/aaaa..."));
}

void frmPlanillas::txtFecha_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13)
        return;
    KeyAscii = 0;
    const QString text = txtFecha->Text();
    // A valid date is reformatted to dd/mm/yyyy and only then checked against the period bounds.
    if (Biblio::FechaInvalida(text)) {
        info(QStringLiteral(" Debe ingresar una Fecha lógica..."), kZal);
    } else {
        txtFecha->setText(basic::Format(text, QStringLiteral("dd/mm/yyyy")));
        if (dateInPeriod(txtFecha->Text(), Biblio::gPeriodoDel, Biblio::gPeriodoAl)) {
            SetFocus(cmbGasto);
            return;
        }
        ui::MsgBox(rangeMessage(Biblio::gPeriodoDel, Biblio::gPeriodoAl), ui::vbInformation);
    }
    // Only some variants empty a refused date; the others keep it for the user to correct.
    if (variant().emptiesRefusedDate)
        clearDate();
    SetFocus(txtFecha);
}

void frmPlanillas::txtFecha_LostFocus()
{
    const QString text = txtFecha->Text();
    // Leaving only reformats a valid date. The period is checked when a later field takes the
    // focus.
    if (!Biblio::FechaInvalida(text)) {
        const QString formatted = basic::Format(text, QStringLiteral("dd/mm/yyyy"));
        if (formatted != text)
            txtFecha->setText(formatted);
    }
    prompt(QString());
}

// ---- Expense type and amounts ----

bool frmPlanillas::isFuelExpense() const
{
    // Decided from the expense text shown; showExpenseRow keeps that text equal to the row's own
    // description.
    return isFuel(variant(), cmbGasto->Text());
}

bool frmPlanillas::guardSupplierAndType()
{
    // The first failing field is refused and gets the focus; later fields are not checked.
    if (cmbProvee->BoundText().isEmpty()) {
        refuse(cmbProvee, kNoSupplier);
        return false;
    }
    if (cmbTipo->currentText().isEmpty()) {
        refuse(cmbTipo, kNoType, kZal);
        return false;
    }
    return true;
}

bool frmPlanillas::guardThroughDate()
{
    if (!guardSupplierAndType())
        return false;
    if (txtDoc->text().isEmpty()) {
        refuse(txtDoc, QStringLiteral(" Debe ingresar un No. Documento válido..."), kZal);
        return false;
    }
    // The period is checked again here because a click can reach later fields without the date's
    // Enter.
    if (!dateInPeriod(txtFecha->Text(), Biblio::gPeriodoDel, Biblio::gPeriodoAl)) {
        refuse(txtFecha, rangeMessage(Biblio::gPeriodoDel, Biblio::gPeriodoAl));
        return false;
    }
    return true;
}

void frmPlanillas::cmbGasto_GotFocus()
{
    if (guardThroughDate())
        prompt(QStringLiteral("Seleccione el tipo de gasto del docto.(Si no aparece creelo sin salirse de esta pantalla "
                              "y vuelva a posicionarse en esta pantalla)"));
}

void frmPlanillas::cmbGasto_Click()
{
    // An empty bound code means the text typed matches no catalogue row.
    const QString code = cmbGasto->BoundText();
    if (code.isEmpty()) {
        info(kNoExpense, kZal);
        SetFocus(cmbGasto);
        return;
    }
    showExpenseRow();
    // In these variants, choosing a non-fuel expense hides the fuel boxes again.
    if (variant().expenseShowsFuel)
        showFuel(isFuelExpense());
    SetFocus(txtCantidad);
}

void frmPlanillas::showExpenseRow()
{
    // The box shows the row's own description, so a fuel typed in another letter case is
    // recognised as the fuel it selects, however the box is left.
    const QString code = cmbGasto->BoundText();
    // Setting the bound code to itself makes the box show the row's own description.
    if (!code.isEmpty())
        cmbGasto->setBoundText(code);
}

void frmPlanillas::cmbGasto_LostFocus()
{
    showExpenseRow();
    prompt(QString());
    // Some variants always move on to the amount when the expense is left.
    if (variant().expenseLeavesToAmount)
        SetFocus(txtCantidad);
}

void frmPlanillas::txtCantidad_GotFocus()
{
    if (!guardThroughDate())
        return;
    // The amount also needs an expense type.
    if (cmbGasto->BoundText().isEmpty()) {
        refuse(cmbGasto, kNoExpense, kZal);
        return;
    }
    // Where Enter does not lead on to the price, the fuel boxes show on entering the amount.
    if (!variant().amountEnterToPrice && isFuelExpense()) {
        showFuel(true);
        return;
    }
    prompt(QStringLiteral("Ingrese el valor del docto. que ingresará(valido si es mayor de 0.00 )"));
}

void frmPlanillas::txtCantidad_KeyPress(int& KeyAscii)
{
    // Escape puts a numeric clipboard text into the amount and ignores any other text; the key is
    // consumed either way. loadStoredAmounts copies a non-fuel amount to the clipboard, so Escape
    // repeats the last amount loaded.
    if (KeyAscii == 27) {
        const QString text = ui::clipboard().GetText();
        if (basic::IsNumeric(text))
            txtCantidad->setText(text);
        KeyAscii = 0;
        return;
    }
    if (KeyAscii != 13)
        return;
    KeyAscii = 0;
    // The amount must read as a number above 0; "0.00", for example, is refused.
    const auto amount = leadingNumber(txtCantidad->Text());
    if (!amount || *amount <= 0) {
        info(QStringLiteral(" Debe ingresar una cantidad lógica..."), QStringLiteral(" Sistema Dravo..."));
        SetFocus(txtCantidad);
        return;
    }
    // With a fuel expense, the entry form goes on to the price; otherwise Enter goes straight to
    // save.
    if (variant().amountEnterToPrice && isFuelExpense()) {
        showFuel(true);
        SetFocus(txtUnitario);
    } else {
        SetFocus(cmdGrabar);
    }
}

void frmPlanillas::txtCantidad_LostFocus()
{
    // Variants where Enter does not lead to the price only clear the prompt here.
    if (!variant().amountEnterToPrice) {
        prompt(QString());
        return;
    }
    if (isFuelExpense()) {
        showFuel(true);
        SetFocus(txtUnitario);
    }
}

void frmPlanillas::txtCantidad_Change()
{
    updateAmountWithoutTax();
}

void frmPlanillas::txtUnitario_Change()
{
    updateAmountWithoutTax();
}

void frmPlanillas::updateAmountWithoutTax()
{
    // On the entry form every way out of a fuel's amount leads through the price, whose Enter or
    // leaving works the total out (CalculaCombustible); the box keeps its value meanwhile. The
    // older forms' amount can be left for the save directly: there the total follows the amount,
    // the price and the fuel as they are typed, so that no save stores one worked out from an
    // amount changed since.
    if (variant().amountEnterToPrice || !isFuelExpense())
        return;
    // An unreadable amount or price leaves the total as it is.
    const auto amount = readAmount(txtCantidad->Text());
    const auto price = readAmount(txtUnitario->Text());
    if (!amount || !price)
        return;
    // An amount and a price that leave nothing keep the box as it was: the save refuses them.
    if (const auto without = amountWithoutTax(*amount, *price, fuelRate(variant(), cmbGasto->Text()))) {
        const QString text = formatAmount(*without);
        if (txtCalculos->Text() != text)
            txtCalculos->setText(text);
    }
}

void frmPlanillas::txtUnitario_KeyPress(int& KeyAscii)
{
    // Only variants with the Checked price box work the total out on Enter.
    if (KeyAscii != 13 || variant().priceBox != Variant::PriceBox::Checked)
        return;
    KeyAscii = 0;
    CalculaCombustible();
}

void frmPlanillas::txtUnitario_LostFocus()
{
    // The Checked variant checks the price with messages; the others rework the total silently.
    if (variant().priceBox == Variant::PriceBox::Checked)
        CalculaCombustible();
    else
        quietFuelTotal();
}

void frmPlanillas::txtCalculos_LostFocus()
{
    // From the total, the Checked variant moves on to save.
    if (variant().priceBox == Variant::PriceBox::Checked)
        SetFocus(cmdGrabar);
}

void frmPlanillas::quietFuelTotal()
{
    // Nothing is done while either the amount or the price is empty.
    if (txtCantidad->Text().isEmpty() || txtUnitario->Text().isEmpty())
        return;
    // The total has followed the amount and the price; a price of 0 (or any other that leaves
    // nothing) left it as it was. Amounts that read are shown formatted, others as typed.
    updateAmountWithoutTax();
    for (ui::MaskedBox* box : {txtCalculos, txtUnitario})
        if (const auto value = readAmount(box->Text()); value && box->Text() != formatAmount(*value))
            box->setText(formatAmount(*value));
    SetFocus(cmdGrabar);
}

void frmPlanillas::CalculaCombustible()
{
    const auto amount = readAmount(txtCantidad->Text());
    // A missing or unreadable amount is refused, emptied and given the focus.
    if (txtCantidad->Text().trimmed().isEmpty() || !amount) {
        info(kNumeric, kZal);
        SetFocus(txtCantidad);
        txtCantidad->setText(QString());
        return;
    }
    const auto price = readAmount(txtUnitario->Text());
    const double rate = fuelRate(variant(), cmbGasto->Text());
    // Without a readable price there is no amount without tax.
    const auto without = price ? amountWithoutTax(*amount, *price, rate) : std::nullopt;
    // A price at or below the fuel's rate, or an amount too small for the tax of its gallons,
    // would leave nothing (or less) without the tax.
    if (txtUnitario->Text().trimmed().isEmpty() || !price || (isFuelExpense() && !without)) {
        info(kNumeric, kZal);
        SetFocus(txtUnitario);
        txtUnitario->setText(QString());
        return;
    }
    // For a non-fuel expense, without may be empty and still pass; then only the price is
    // reformatted.
    if (without)
        txtCalculos->setText(formatAmount(*without));
    txtUnitario->setText(formatAmount(*price));
    SetFocus(cmdGrabar);
}

// ---- Loading a stored document ----

void frmPlanillas::loadStoredAmounts(const QVariant& fecha, const QVariant& gasto, const QVariant& monto,
                                     const QVariant& galon)
{
    // The mask is dropped so that the formatted date is set whole, then put back.
    txtFecha->setMask(QString());
    txtFecha->setText(basic::Format(fecha, QStringLiteral("dd/mm/yyyy")));
    txtFecha->setMask(kDateMask);
    cmbGasto->setBoundText(orEmpty(gasto));
    // A null stored amount shows as 0.
    const double m = monto.isNull() ? 0 : monto.toDouble();
    // Only a form that keeps the price per gallon can show the amount paid of a fuel row.
    if (variant().keepsGalon && isFuelExpense()) {
        showFuel(true);
        txtUnitario->setText(galon.isNull() ? QString() : formatAmount(galon.toDouble()));
        // A price missing or at or below the rate has no amount paid: the stored amount shows.
        const auto paid = amountPaid(m, galon, fuelRate(variant(), cmbGasto->Text()));
        // When no amount paid can be worked out, the stored amount shows in its place.
        txtCantidad->setText(formatAmount(paid.value_or(m)));
        // Last: the stored amount without the tax, not the one worked back from the rounded
        // amount paid.
        txtCalculos->setText(formatAmount(m));
    } else {
        txtCantidad->setText(formatAmount(m));
        // A non-fuel amount is also copied to the clipboard, where Escape in the amount box takes
        // it back.
        ui::clipboard().Clear();
        ui::clipboard().SetText(txtCantidad->Text());
    }
}

// A null value for variants that do not keep the price; loadStoredAmounts reads it only when
// keepsGalon holds.
QVariant frmPlanillas::galonOf(db::Recordset rs) const
{
    // The older forms' detail query does not read the price per gallon.
    return variant().keepsGalon ? rs.field(QStringLiteral("Galon")) : QVariant();
}

void frmPlanillas::EncProvee()
{
    try {
        db::Recordset rs = dtDetalle->Recordset();
        // Documents are matched on header, supplier id text, type code, series and number, in the
        // way the variant chooses.
        const DocumentKey key {headerNo(), cmbProvee->Text(), tipoCode(), txtSerie->text(), txtDoc->text()};
        // A stored match fills the date and amounts. Otherwise a known supplier fills the name
        // box; when txtDoc_KeyPress is the caller, its move to the date comes after this SetFocus.
        if (rs.isOpen() && findDocument(rs, variant(), key)) {
            loadStoredAmounts(rs.field(QStringLiteral("Fecha")), rs.field(QStringLiteral("Gasto")),
                              rs.field(QStringLiteral("Monto")), galonOf(rs));
            return;
        }
        db::Recordset prov = dtProvee->Recordset();
        prov.findFirst(QStringLiteral("[Nit] = ") + db::quoteLiteral(cmbProvee->BoundText()));
        if (!prov.noMatch()) {
            cmbNProvee->setBoundText(cmbProvee->BoundText());
            SetFocus(cmbTipo);
        }
    } catch (const db::DbError& e) {
        // Any lookup error is shown with its number and description.
        ui::MsgBox(QString::number(e.number()) + QStringLiteral(" : ") + e.description(), ui::vbOKOnly);
    }
}

void frmPlanillas::grdDetalle_DblClick()
{
    try {
        db::Recordset rs = dtDetalle->Recordset();
        // Needs a current row; an empty or unpositioned record set loads nothing.
        if (rs.isOpen() && !rs.eof() && !rs.bof()) {
            const QVariant secuencia = rs.field(QStringLiteral("Secuencia"));
            // Searching the same record set for the row's sequence keeps it on that row; every
            // field is read before the boxes change.
            rs.findFirst(QStringLiteral("[Secuencia] = ") + basic::CStr(secuencia));
            if (!rs.noMatch()) {
                const QString provee = orEmpty(rs.field(QStringLiteral("Provee")));
                const int tipo = int(basic::Val(orEmpty(rs.field(QStringLiteral("Tipo")))));
                const QString serie = orEmpty(rs.field(QStringLiteral("Serie")));
                const QString noDoc = orEmpty(rs.field(QStringLiteral("NoDoc")));
                const QVariant fecha = rs.field(QStringLiteral("Fecha"));
                const QVariant gasto = rs.field(QStringLiteral("Gasto"));
                const QVariant monto = rs.field(QStringLiteral("Monto"));
                const QVariant galon = galonOf(rs);
                cmbProvee->setText(provee);
                cmbNProvee->setBoundText(provee);
                // The type is set first, and only when it differs. cmbTipo_Click clears the fields
                // after the type and sets the series' visibility, so filling them before it would
                // lose them.
                const int index = cmbTipo->findData(tipo);
                if (index >= 0 && index != cmbTipo->currentIndex()) {
                    cmbTipo->setCurrentIndex(index);
                    cmbTipo_Click();
                }
                // The fuel boxes shown here stay only while the number below leaves the number
                // box as it was: a new number clears the fields after it and hides them.
                if (variant().gridFuel == Variant::GridFuel::ByCode && isFuelCode(gasto))
                    showFuel(true);
                txtSerie->setText(serie);
                txtDoc->setText(noDoc);
                loadStoredAmounts(fecha, gasto, monto, galon);
            }
        }
    } catch (const db::DbError&) {
    } catch (const basic::RuntimeError&) {
    }
    // The focus goes to the date in every case, errors included.
    SetFocus(txtFecha);
}

// ---- Save and delete ----

DocumentInput frmPlanillas::input() const
{
    // A snapshot of the fields: checkSave and checkDelete judge this, not the widgets.
    DocumentInput in;
    in.supplierBound = cmbProvee->BoundText();
    in.typeText = cmbTipo->currentText();
    in.typeCode = tipoCode();
    in.serie = txtSerie->text();
    in.doc = txtDoc->text();
    in.fecha = txtFecha->Text();
    in.gastoBound = cmbGasto->BoundText();
    in.gastoText = cmbGasto->Text();
    in.cantidad = txtCantidad->Text();
    in.unitario = txtUnitario->Text();
    in.calculos = txtCalculos->Text();
    in.periodoDel = Biblio::gPeriodoDel;
    in.periodoAl = Biblio::gPeriodoAl;
    return in;
}

QWidget* frmPlanillas::widgetOf(Field field) const
{
    switch (field) {
    case Field::Contribuyente: return cmbContrib;
    case Field::Proveedor: return cmbProvee;
    case Field::Tipo: return cmbTipo;
    case Field::Serie: return txtSerie;
    case Field::Doc: return txtDoc;
    case Field::Fecha: return txtFecha;
    case Field::Gasto: return cmbGasto;
    case Field::Cantidad: return txtCantidad;
    case Field::Unitario: return txtUnitario;
    case Field::Calculos: return txtCalculos;
    }
    // Reached only for a value outside the cases; the focus then gets a null widget.
    return nullptr;
}

void frmPlanillas::report(const CheckFailure& failure)
{
    // Only masked boxes are emptied when the failure asks for it.
    ui::MsgBox(failure.message, failure.style, failure.title, failure.helpContext);
    QWidget* w = widgetOf(failure.focus);
    if (failure.focus == Field::Unitario || failure.focus == Field::Calculos)
        showFuel(true);   // a fuel typed without Enter has not shown its boxes yet
    SetFocus(w);
    if (failure.clearField)
        if (auto* box = qobject_cast<ui::MaskedBox*>(w))
            box->setText(QString());
}

bool frmPlanillas::taxpayerShown() const
{
    // True only when a taxpayer was loaded and the combo still binds to it; a taxpayer changed
    // without Enter blocks saving and deleting.
    return !loadedTaxpayer().isEmpty() && cmbContrib->BoundText() == loadedTaxpayer();
}

bool frmPlanillas::mayWrite(const std::optional<worksheet::CheckFailure>& failure)
{
    if (failure) {
        report(*failure);
        return false;
    }
    if (!taxpayerShown()) {
        info(kNoTaxpayer, kZal);
        SetFocus(cmbContrib);
        return false;
    }
    return true;
}

void frmPlanillas::cmdGrabar_Click()
{
    const DocumentInput in = input();
    // The check's failure is reported first; then the taxpayer shown must be the one loaded.
    if (!mayWrite(checkSave(variant(), in)))
        return;
    const bool fuel = isFuel(variant(), in.gastoText);
    DocumentValues values;
    values.fecha = basic::CDate(in.fecha);
    values.gasto = in.gastoBound;
    values.monto = storedAmount(variant(), in).value_or(0);
    // A passing checkSave is taken to mean that the fuel price reads.
    if (fuel)
        values.galon = *readAmount(in.unitario);

    ui::setMousePointer(ui::vbHourglass);
    db::Recordset det = dtDetalle->Recordset();
    try {
        db::Recordset enc = dtEnc->Recordset();
        // Headers are never deleted: one the header record set already stands on needs no new
        // search through every header of the file.
        const bool known = standsOnHeader(enc, headerNo_, loadedTaxpayer(), Biblio::gPeriodo);
        // Only a header the record set does not already stand on is requeried and searched for.
        if (!known)
            enc.requery();
        if (known || findHeader(enc, loadedTaxpayer(), Biblio::gPeriodo)) {
            headerNo_ = enc.field(QStringLiteral("No"));
        } else {
            // A new header: the detail query is switched to it before the row is written.
            headerNo_ = createHeader(enc, loadedTaxpayer(), Biblio::gPeriodo);
            setDetalle(detailQuery(variant(), headerNo_));
            Gogo(true);
        }
        // Read again, because setDetalle may have replaced the detail record set.
        det = dtDetalle->Recordset();
        const DocumentKey key {headerNo_, cmbProvee->Text(), in.typeCode, in.serie, in.doc};
        writeDocument(det, variant(), key, values);
        // The supplier id survives LimpiaDet(1), so the next document can follow for the same
        // supplier.
        ProveedorAnterior = cmbProvee->Text();
        Gogo(true);
        LimpiaDet(1);
        if (!ProveedorAnterior.trimmed().isEmpty())
            cmbProvee->setText(ProveedorAnterior);
        SetFocus(cmbProvee);
        ui::setMousePointer(ui::vbDefault);
    } catch (const db::DbError& e) {
        try {
            // An edit left pending by the failed write is cancelled; an error while cancelling is
            // dropped.
            if (det.isOpen() && det.editMode() != db::EditMode::None)
                det.cancelUpdate();
        } catch (const db::DbError&) {
        }
        ui::setMousePointer(ui::vbDefault);
        // FieldTooSmall gets its own message telling the user to update the database; every other
        // error shows its number and description.
        if (e.number() == db::err::FieldTooSmall)
            ui::MsgBox(QStringLiteral(" Usted esta utilizando una version de software actualizada \r\n"
                                      " con una base de datos desactualizada.\r\n"
                                      " Debe aplicar la actualización correspondiente."),
                       ui::vbInformation);
        else
            ui::MsgBox(QStringLiteral("Error No. ") + QString::number(e.number()) + QStringLiteral(": ") + e.description(),
                       ui::vbCritical);
        LimpiaDet(1);
    }
}

void frmPlanillas::cmdBorrar_Click()
{
    const DocumentInput in = input();
    if (!mayWrite(checkDelete(variant(), in)))
        return;
    const DocumentKey key {headerNo(), cmbProvee->Text(), in.typeCode, in.serie, in.doc};
    try {
        // Gogo runs only when a row was deleted. The fields are cleared whether or not one was,
        // but not after an error.
        if (deleteDocument(dtDetalle->Recordset(), variant(), key))
            Gogo(true);
    } catch (const db::DbError&) {
        ui::MsgBox(QStringLiteral(" Imposible Borrar el detalle..."), ui::vbCritical, QStringLiteral(" Sistema Dravo"));
        return;
    }
    LimpiaDet(1);
    SetFocus(cmbProvee);
}
