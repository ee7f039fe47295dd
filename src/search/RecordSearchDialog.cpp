/*
 * A modal dialog that finds a record of a dataset by the value of one field. In direct mode the
 * typed text is located when OK is pressed; in list mode the field's texts are read into a list,
 * and the dataset follows the selected row while the user types or moves. The two check boxes hold
 * the mode, and their handlers refill the list. Setup runs constructor, field chooser, mode, then
 * exec, with start text and caption applied on showing. Closing passes through done(), which
 * checks the typed value or returns the dataset to its starting record.
 */
#include "search/RecordSearchDialog.h"

#include "platform/data/Field.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/Guard.h"
#include "platform/ui/UpdatesLocked.h"
#include "search/SearchValueModel.h"
#include "ui_RecordSearchDialog.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>

namespace vorlina {

namespace {

using TextHandler = void (*)(const data::Field &, QString &, bool);

// target() yields a pointer when the stored callable is a plain function of just this type; a
// lambda gives null and counts as another handler.
bool hasGetFieldText(const data::Field &field)
{
    const TextHandler *handler = field.onGetText.target<TextHandler>();
    return handler && *handler == &TSender::GetFieldText;
}

// Data and lookup fields whose text is their own (or the lookup handler's) are
// searched by locate; any other field only in the list.
bool searchableDirectly(const data::Field &field)
{
    const bool kind =
        field.fieldKind() == data::FieldKind::Data || field.fieldKind() == data::FieldKind::Lookup;
    return kind && (!field.onGetText || hasGetFieldText(field));
}

// The value that locate compares with a field: the typed text for text fields,
// the stored form of the text for numbers and dates (an invalid one throws).
QVariant locateValue(const data::Field &field, const QString &text)
{
    if (field.isText() || text.isEmpty())
        return text;
    return field.valueFromEditText(text);
}

bool isNavigationKey(int key)
{
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
}

constexpr int pixelHeight = 11;
constexpr int leastWidth = 130;
constexpr int leastHeight = 32;
constexpr int topWithoutChooser = 30;
constexpr int spareHeight = 35;
constexpr int listRows = 10;

} // namespace

void GetLookUpText(const data::Field &Sender, QString &Text, bool)
{
    // Without the key field Text stays as the caller set it. With no active lookup dataset the raw
    // key is shown in place of the looked-up text.
    const data::Field *key = Sender.dataSet().findField(Sender.keyFields);
    if (!key)
        return;
    QVariant value = key->value();
    if (Sender.lookupDataSet && Sender.lookupDataSet->active())
        value = Sender.lookupDataSet->lookup(Sender.lookupKeyFields, value, Sender.lookupResultField);
    Text = value.isNull() ? QString() : value.toString();
}

void TSender::GetFieldText(const data::Field &Sender, QString &Text, bool DisplayText)
{
    GetLookUpText(Sender, Text, DisplayText);
}

std::unique_ptr<TSearchForm2> TSearchForm2::CreateWithDataSet(QObject *AOwner, data::Query *ADataSet,
                                                              const QList<data::Field *> &AFieldList,
                                                              data::Field *AField, bool cbVisible, int wsize,
                                                              const QString &textok, const QString &zaklad,
                                                              const QString &nadpis)
{
    std::unique_ptr<TSearchForm2> form(new TSearchForm2(AOwner, ADataSet, wsize, textok, zaklad, nadpis));
    if (!form->CreateFieldList(AFieldList, AField))
        return nullptr;
    if (!cbVisible) {
        form->ui->laFields->hide();
        form->ui->cbFields->hide();
        form->m_topHeight = topWithoutChooser;
        form->placeControls();
    }
    return form;
}

TSearchForm2::TSearchForm2(QObject *AOwner, data::Query *ADataSet, int wsize, const QString &textok,
                           const QString &zaklad, const QString &nadpis)
    : QDialog(qobject_cast<QWidget *>(AOwner), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                   Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TSearchForm2>()), FDataSet(ADataSet)
{
    ui->setupUi(this);
    // The form names its fonts in points (all uic knows); they are 11 pixels high.
    const QList<QWidget *> ownFonts{this,     ui->laFields, ui->laTemplate,  ui->suiButton1,
                                    ui->btok, ui->btcancel, ui->lbfindvalues};
    // These explicit fonts come before FormCreate, which measures the list's font for the row
    // height.
    for (QWidget *w : ownFonts) {
        QFont font = w->font();
        font.setPixelSize(pixelHeight);
        w->setFont(font);
    }
    FormCreate(AOwner);

    m_topHeight = ui->patop->height();
    // Taken while the panel still has its designed size, before the width changes below, because
    // the edge distances are measured from it.
    m_anchors = Anchors(ui->patop->size());
    m_anchors.anchor(ui->laFields, Qt::LeftEdge | Qt::TopEdge);
    m_anchors.anchor(ui->cbFields, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    m_anchors.anchor(ui->laTemplate, Qt::LeftEdge | Qt::BottomEdge);
    m_anchors.anchor(ui->edtemplate, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    m_anchors.anchor(ui->suiButton1, Qt::RightEdge | Qt::BottomEdge);
    m_outerWidth = wsize;
    setFixedSize(qMax(leastWidth, wsize), height());
    placeControls();

    m_model = new SearchValueModel(FValues, this);
    ui->lbfindvalues->setModel(m_model);
    ui->lbfindvalues->setItemDelegate(new SearchRowDelegate(m_rowHeight, ui->lbfindvalues));

    // The starting record: FormClose goes back to it on cancel, and the destructor frees the
    // bookmark, also when CreateFieldList finds no field.
    FBookMark = FDataSet->bookmark();
    if (!textok.isEmpty())
        ui->btok->setText(textok);
    azaklad = zaklad;
    anadpis = nadpis;

    connect(ui->cbFields, &QComboBox::currentIndexChanged, this,
            guarded([this](int) { suitempcbFieldsChange(); }));
    connect(ui->edtemplate, &QLineEdit::textChanged, this,
            guarded([this](const QString &) { suitempedtemplateChange(); }));
    connect(ui->suiButton1, &QPushButton::clicked, this, guarded([this] { suitempsuiButton1Click(); }));
    connect(ui->ckExtendedSearch, &QCheckBox::toggled, this,
            guarded([this](bool) { suitempckExtendedSearchClick(); }));
    connect(ui->ckContext, &QCheckBox::toggled, this, guarded([this](bool) { suitempckContextClick(); }));
    connect(ui->lbfindvalues->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex &current, const QModelIndex &) {
                suitemplbfindvaluesSelect(current.row());
            }));
    connect(ui->lbfindvalues, &QAbstractItemView::doubleClicked, this, [this] { ui->btok->click(); });
    connect(ui->btok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btcancel, &QPushButton::clicked, this, &QDialog::reject);

    const QList<QWidget *> controls{ui->cbFields, ui->edtemplate, ui->suiButton1,       ui->lbfindvalues,
                                    ui->btok,     ui->btcancel,   ui->ckExtendedSearch, ui->ckContext};
    // The filter sees key presses before the control does, so arrows typed in the template can
    // move the list.
    for (QWidget *control : controls)
        control->installEventFilter(this);
    ignoreEscape(this); // Esc is not bound to "storno"
}

TSearchForm2::~TSearchForm2()
{
    if (FDataSet)
        FDataSet->freeBookmark(FBookMark);
}

// Row height is derived from the list's font: an ascent of 9 and a descent of 2 give 13.
// layoutForMode sizes the list with it.
void TSearchForm2::FormCreate(QObject *AOwner)
{
    if (const auto *control = qobject_cast<QWidget *>(AOwner))
        setFont(control->window()->font());
    const QFontMetrics metrics(ui->lbfindvalues->font());
    m_rowHeight = metrics.ascent() + metrics.descent() + 2;
}

bool TSearchForm2::CreateFieldList(const QList<data::Field *> &AFieldList, data::Field *AField)
{
    FField = AField;
    int selected = -1;
    {
        // addItem on an empty combo box makes item 0 current. Unblocked, that would run the change
        // handler after the first field and overwrite FField, which add still compares with.
        const QSignalBlocker quiet(ui->cbFields);
        const auto add = [&](data::Field *field) {
            if (field == FField)
                selected = int(m_chooserFields.size());
            m_chooserFields.push_back(field);
            ui->cbFields->addItem(field->displayLabel());
        };
        if (!AFieldList.isEmpty()) {
            for (data::Field *field : AFieldList)
                if (field)
                    add(field);
        } else {
            for (int i = 0; i < FDataSet->fieldCount(); ++i) {
                data::Field &field = FDataSet->field(i);
                if (!field.isBlob() && !field.isBinary() && field.visible() &&
                    field.dataType() != data::FieldType::Dataset)
                    add(&field);
            }
        }
        if (m_chooserFields.empty())
            return false;
        ui->cbFields->setCurrentIndex(qMax(selected, 0));
    }
    suitempcbFieldsChange();
    ui->cbFields->setMaxVisibleItems(ui->cbFields->count());
    return true;
}

void TSearchForm2::suitempcbFieldsChange()
{
    const int index = ui->cbFields->currentIndex();
    if (index < 0)
        return;
    FField = m_chooserFields[size_t(index)];
    // A field that locate cannot search forces list mode and locks the box. Going back to a
    // searchable field unlocks it but leaves list mode on.
    if (!searchableDirectly(*FField)) {
        ui->ckExtendedSearch->setEnabled(false);
        if (!listMode()) {
            checkBox(ui->ckExtendedSearch, true); // runs this again, in list mode
            return;
        }
    } else {
        ui->ckExtendedSearch->setEnabled(true);
    }
    ui->edtemplate->setInputMask(FField->editMask());
    if (listMode())
        buildLists();
    else
        ui->edtemplate->clear();
    // Focus stays put while the drop-down is open, so browsing its fields is not cut off.
    if (isVisible() && !ui->cbFields->view()->isVisible())
        ui->edtemplate->setFocus();
    SetDefaultButton();
}

// One walk over the dataset: a bookmark and the field's edit text per record.
void TSearchForm2::buildLists()
{
    // Runs last, also after an error: the template and the selection follow the list.
    const auto finish = qScopeGuard([this] {
        // Being declared before the guards below, this is destroyed after them, so the row is
        // selected once the batch on the model has ended. The blocker keeps the new text from
        // starting a search or filter.
        const QSignalBlocker quiet(ui->edtemplate);
        if (contextMode())
            ui->edtemplate->clear();
        else if (FValues.count() > 0)
            ui->edtemplate->setText(FValues.text(0));
        if (FValues.count() > 0)
            selectEntry(0);
    });
    const ControlsDisabled disabled(*FDataSet);
    const OverrideCursor wait(Qt::WaitCursor);
    const SearchValueModel::Batch batch(*m_model);
    FRecords.clear();
    FValues.clear();

    FDataSet->fetchAll(); // a list still loading is searched whole
    const int count = FDataSet->recordCount();
    const int field = FField->index();
    FRecords.reserve(size_t(count));
    FValues.reserve(count);
    for (int pos = 0; pos < count; ++pos) {
        // Both lists grow in step, so an entry's number in load order also finds its bookmark.
        // suitemplbfindvaluesSelect relies on this through tag().
        FRecords.push_back(FDataSet->bookmarkAt(pos));
        FValues.append(FDataSet->editTextAt(pos, field));
    }
    FDataSet->first();
}

void TSearchForm2::suitempckExtendedSearchClick()
{
    // ckContext keeps its state while hidden, so contextMode() can be true in direct mode;
    // listMode() has to be tested first.
    ui->ckContext->setVisible(listMode());
    layoutForMode();
    suitempcbFieldsChange();
}

// Keeps what the user typed when the window is open: turned on, the box filters the list by it;
// turned off, SetFilter brings back the first entry and its text. Before showing, the template
// holds the first value put there by buildLists, so it is cleared.
void TSearchForm2::suitempckContextClick()
{
    if (isVisible())
        ui->edtemplate->setFocus();
    else
        ui->edtemplate->clear();
    SetFilter(ui->edtemplate->text());
    ui->edtemplate->selectAll();
    SetDefaultButton();
}

void TSearchForm2::suitempsuiButton1Click()
{
    ui->edtemplate->clear();
    ui->edtemplate->setFocus();
}

void TSearchForm2::suitempedtemplateChange()
{
    if (listMode()) {
        if (contextMode()) {
            SetFilter(ui->edtemplate->text());
        } else {
            // Without a match the selection stays, and SetDefaultButton then withdraws OK as
            // default because the texts differ.
            int index = 0;
            if (FindValue(ui->edtemplate->text(), index))
                selectEntry(index);
        }
    }
    SetDefaultButton();
}

// Returns false to refuse the key. For a lookup field the characters are judged by the result
// field, as that is the text being typed. Codes below 32 and above 255 pass untested: Backspace
// (8) and "ř" (345) go through, "é" (233) is checked.
bool TSearchForm2::suitempedtemplateKeyPress(const QString &text)
{
    if (listMode() && FValues.count() == 0)
        return true;
    const data::Field *checking = FField;
    if (FField->lookupDataSet)
        if (const data::Field *result = FField->lookupDataSet->findField(FField->lookupResultField))
            checking = result;
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 255)
            continue;
        if (!checking->isValidChar(c)) {
            Dialogs::current().beep();
            return false;
        }
    }
    return true;
}

bool TSearchForm2::suitempcbFieldsKeyPress(const QKeyEvent &key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    if (isVisible())
        ui->edtemplate->setFocus();
    return true;
}

// The dataset follows the selected entry; a row picked in the list itself also
// puts its text into the template.
void TSearchForm2::suitemplbfindvaluesSelect(int row)
{
    if (row < 0 || row >= FValues.count() || !listMode())
        return;
    // Rows shift under a filter, so the tag leads back to the record: if the eighth record loaded
    // is now row 0, its tag 7 selects FRecords[7].
    FDataSet->gotoBookmark(FRecords[size_t(FValues.tag(row))]);
    // While the user types in the template its text is left alone; it is replaced when the list
    // has the focus.
    if (ui->lbfindvalues->hasFocus()) {
        const QSignalBlocker quiet(ui->edtemplate);
        if (!contextMode())
            ui->edtemplate->setText(FValues.text(row));
        ui->edtemplate->selectAll();
    }
    SetDefaultButton();
}

bool TSearchForm2::CMChildKey(QObject *receiver, const QKeyEvent &key)
{
    if (!listMode() || receiver == ui->cbFields)
        return false;
    bool handled = false;
    if (isNavigationKey(key.key())) {
        {
            // The list has the same event filter, so without the flag the copied key would come
            // back here and be sent again without end. The rollback clears the flag also when an
            // exception leaves the block.
            const QScopedValueRollback forwarding(m_forwarding, true);
            QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                           key.count());
            QCoreApplication::sendEvent(ui->lbfindvalues, &copy);
        }
        handled = true;
        if (!contextMode()) {
            // Unblocked, the new text would start a prefix search, which could move the selection
            // to another entry with the same text.
            const QSignalBlocker quiet(ui->edtemplate);
            const int row = selectedEntry();
            if (row >= 0)
                ui->edtemplate->setText(FValues.text(row));
            ui->edtemplate->selectAll();
        }
    }
    SetDefaultButton();
    return handled;
}

void TSearchForm2::SetFilter(const QString &AFilter)
{
    if (!listMode())
        return;
    {
        // The batch ends with this block, before a row is selected from the changed list. Prefix
        // mode passes no filter text.
        const SearchValueModel::Batch batch(*m_model);
        FValues.filter(contextMode() ? AFilter : QString());
    }
    if (!contextMode() && FValues.count() > 0)
        ui->edtemplate->setText(FValues.text(0));
    if (FValues.count() > 0)
        selectEntry(0);
    SetDefaultButton();
}

bool TSearchForm2::FindValue(const QString &AString, int &Index) const
{
    return FValues.findPrefix(AString, Index);
}

// In prefix mode the template must equal the selected row: with "Nov" typed and "Novák" selected,
// OK is not the default, and an arrow key makes it so by copying the next row's text. Context mode
// needs a selected row alone, since the template holds just a part.
void TSearchForm2::SetDefaultButton()
{
    const int row = selectedEntry();
    ui->btok->setDefault(!listMode() ||
                         (row >= 0 && (contextMode() || ui->edtemplate->text() == FValues.text(row))));
}

// Moves the dataset to the typed value and returns false when there is none. A lookup takes two
// steps: "Praha" is located in the result field, its key, say 7, is read, and the record with key
// 7 is located in the main dataset. Whole values are compared without regard to case.
bool TSearchForm2::ValidText()
{
    const OverrideCursor wait(Qt::WaitCursor);
    if (!searchableDirectly(*FField))
        return true;
    const QString text = ui->edtemplate->text();
    const data::LocateOptions caseless{.caseInsensitive = true, .partialKey = false};
    data::Query *lookup = FField->lookupDataSet;
    if (lookup && lookup->findField(FField->lookupKeyFields)) {
        if (!lookup->locate(FField->lookupResultField, text, caseless))
            return false;
        const QVariant key = lookup->fieldByName(FField->lookupKeyFields).value();
        // A lookup field's own value is the looked-up text: the key is in its key field.
        const QString keyHolder =
            FField->fieldKind() == data::FieldKind::Lookup ? FField->keyFields : FField->fieldName();
        return FDataSet->locate(keyHolder, key, caseless);
    }
    // An invalid number or date throws here; done() then leaves close at false and the dialog
    // stays open.
    return FDataSet->locate(FField->fieldName(), locateValue(*FField, text), caseless);
}

void TSearchForm2::setExtendedSearch(bool checked)
{
    checkBox(ui->ckExtendedSearch, checked);
}

void TSearchForm2::setContextSearch(bool checked)
{
    checkBox(ui->ckContext, checked);
}

// Sets a box as a click would: its handler runs when the state changes.
void TSearchForm2::checkBox(QCheckBox *box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    {
        // The handler is called directly, so it runs once and outside the guarded() wrapper of the
        // connection.
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
    if (box == ui->ckExtendedSearch)
        suitempckExtendedSearchClick();
    else
        suitempckContextClick();
}

bool TSearchForm2::listMode() const
{
    return ui->ckExtendedSearch->isChecked();
}

bool TSearchForm2::contextMode() const
{
    return ui->ckContext->isChecked();
}

void TSearchForm2::selectEntry(int row)
{
    if (row >= 0 && row < FValues.count())
        ui->lbfindvalues->setCurrentIndex(m_model->index(row));
}

int TSearchForm2::selectedEntry() const
{
    const QModelIndex current = ui->lbfindvalues->currentIndex();
    return current.isValid() && ui->lbfindvalues->selectionModel()->isSelected(current) ? current.row() : -1;
}

void TSearchForm2::layoutForMode()
{
    const UpdatesLocked locked(this);
    const int fixedPanels = m_topHeight + ui->pabottom->height();
    if (listMode()) {
        ui->pamiddle->show();
        const int borderWidth = ui->pamiddleLayout->contentsMargins().top();
        // With rows of 13, fixed panels of 100 and a border of 2 this is 10 * 14 + 100 + 2 + 35 =
        // 277 pixels; direct mode takes 135.
        setClientHeight(listRows * (m_rowHeight + 1) + fixedPanels + borderWidth + spareHeight);
    } else {
        setClientHeight(fixedPanels + spareHeight);
        ui->pamiddle->hide();
    }
}

void TSearchForm2::setClientHeight(int height)
{
    setFixedSize(width(), qMax(leastHeight, height));
    // Needed besides resizeEvent, since a hidden widget receives its resize event only on being
    // shown.
    placeControls();
}

// The top panel at the top, the bottom panel at the bottom, the middle one between;
// the top panel's controls keep their distances from the edges they are anchored to.
void TSearchForm2::placeControls()
{
    const int w = width();
    const int bottom = ui->pabottom->height();
    ui->patop->setGeometry(0, 0, w, m_topHeight);
    ui->pamiddle->setGeometry(0, m_topHeight, w, qMax(0, height() - m_topHeight - bottom));
    ui->pabottom->setGeometry(0, height() - bottom, w, bottom);

    m_anchors.place({w, m_topHeight});
}

// Runs on each showing. The constructor took the outer width as the inner one; for 400 asked and a
// frame of 416, the inner width becomes 400 - 16 = 384. Centring follows layoutForMode because it
// needs the final height.
void TSearchForm2::FormShow()
{
    // The frame is known once the window exists; the width given is the outer one.
    setFixedWidth(qMax(leastWidth, m_outerWidth - (frameGeometry().width() - width())));
    layoutForMode();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    ui->edtemplate->setFocus();
    if (!anadpis.isEmpty())
        setWindowTitle(anadpis);
    // Set last and unblocked, so the change handler searches or filters the list by it at once.
    if (!azaklad.isEmpty())
        ui->edtemplate->setText(azaklad);
}

bool TSearchForm2::FormClose(int result)
{
    if (result == Accepted) {
        // In list mode the dataset already stands on the chosen row; direct mode locates the value
        // now, and a miss keeps the dialog open.
        if (listMode() || ValidText())
            return true;
        Dialogs::current().beep();
        messageDlg(QStringLiteral("Record not found"), MessageKind::Error, {Button::Ok});
        return false;
    }
    if (FDataSet && FDataSet->bookmarkValid(FBookMark))
        FDataSet->gotoBookmark(FBookMark);
    return true;
}

void TSearchForm2::done(int result)
{
    bool close = false;
    runGuarded([&] { close = FormClose(result); });
    // Cancelling always closes, even when going back to the start record failed.
    if (close || result != Accepted)
        QDialog::done(result);
}

bool TSearchForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (m_forwarding)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        bool handled = false;
        runGuarded([&] {
            // Returning true keeps the key from the control. CMChildKey goes first; the character
            // test applies to the template, the Enter rule to the chooser.
            handled = CMChildKey(watched, key) ||
                      (watched == ui->edtemplate && !suitempedtemplateKeyPress(key.text())) ||
                      (watched == ui->cbFields && suitempcbFieldsKeyPress(key));
        });
        return handled;
    }
    // Clicking or tabbing into the list picks its row again, now with the focus there, so its text
    // reaches the template even though the row did not change.
    if (event->type() == QEvent::FocusIn && watched == ui->lbfindvalues)
        runGuarded([this] { suitemplbfindvaluesSelect(selectedEntry()); });
    return QDialog::eventFilter(watched, event);
}

void TSearchForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TSearchForm2::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

bool DBSearch(data::Query *DataSet, const QList<data::Field *> &AFields, data::Field *AField, QObject *AOwner,
              bool cbVisible, TSearchKind AKind, int wsize, const QString &textok, const QString &zaklad,
              const QString &nadpis)
{
    if (!DataSet)
        return false;
    const std::unique_ptr<TSearchForm2> dialog = TSearchForm2::CreateWithDataSet(
        AOwner, DataSet, AFields, AField, cbVisible, wsize, textok, zaklad, nadpis);
    if (!dialog)
        return false;
    if (AKind != skNormal)
        dialog->setExtendedSearch(true);
    // Comes after list mode is on, because SetFilter does nothing outside it.
    if (AKind == skContext)
        dialog->setContextSearch(true);
    return dialog->exec() == QDialog::Accepted;
}

} // namespace vorlina
