#pragma once

#include "platform/data/Query.h"
#include "platform/ui/Anchors.h"
#include "search/RecordSearch.h"
#include "search/SearchValueList.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>
#include <vector>

class QCheckBox;

namespace Ui {
class TSearchForm2;
}

namespace vorlina {

class SearchValueModel;

// A display-text handler for a field shown through a lookup: the value of the
// field's key field, looked up in the field's lookup dataset when that is open.
void GetLookUpText(const data::Field &Sender, QString &Text, bool DisplayText);

// The installable form of GetLookUpText. The search dialog treats a field with this
// handler like a field without one.
class TSender {
public:
    static void GetFieldText(const data::Field &Sender, QString &Text, bool DisplayText);
};

// Picks one record of an open dataset: by a whole value typed into the template
// (direct mode), or from the list of the chosen field's values (list mode), where
// typing moves the selection to the first entry not less than the typed text
// (prefix matching) or keeps only the entries containing it (part matching).
// Accepted: the dataset stands on the picked record. Rejected: it is back on the
// record that was current when the dialog was created.
class TSearchForm2 : public QDialog {
    Q_OBJECT
public:
    // None when no field can be offered. AFieldList empty: every field that suits
    // a search. AOwner becomes the parent when it is a widget.
    static std::unique_ptr<TSearchForm2> CreateWithDataSet(QObject *AOwner, data::Query *ADataSet,
                                                           const QList<data::Field *> &AFieldList,
                                                           data::Field *AField, bool cbVisible, int wsize,
                                                           const QString &textok, const QString &zaklad,
                                                           const QString &nadpis);
    ~TSearchForm2() override;

    // "zobrazit výběr" and "hledat i části" set from code, with the same effect as
    // a click; errors reach the caller.
    void setExtendedSearch(bool checked);
    void setContextSearch(bool checked);

    data::Field *searchedField() const { return FField; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TSearchForm2(QObject *AOwner, data::Query *ADataSet, int wsize, const QString &textok,
                 const QString &zaklad, const QString &nadpis);

    void FormCreate(QObject *AOwner);
    void FormShow();
    bool FormClose(int result); // whether the dialog may close
    bool CreateFieldList(const QList<data::Field *> &AFieldList, data::Field *AField);
    void suitempcbFieldsChange();
    void buildLists();
    void suitempckExtendedSearchClick();
    void suitempckContextClick();
    void suitempsuiButton1Click();
    void suitempedtemplateChange();
    bool suitempedtemplateKeyPress(const QString &text); // false: the character is refused
    bool suitempcbFieldsKeyPress(const QKeyEvent &key);  // true: the key is handled
    void suitemplbfindvaluesSelect(int row);
    bool CMChildKey(QObject *receiver, const QKeyEvent &key); // true: the key is handled
    void SetFilter(const QString &AFilter);
    bool FindValue(const QString &AString, int &Index) const;
    void SetDefaultButton();
    bool ValidText();

    bool listMode() const;
    bool contextMode() const;
    void checkBox(QCheckBox *box, bool checked);
    void selectEntry(int row);
    int selectedEntry() const;
    void layoutForMode();
    void setClientHeight(int height);
    void placeControls();

    std::unique_ptr<Ui::TSearchForm2> ui;
    SearchValueModel *m_model = nullptr;
    QPointer<data::Query> FDataSet;
    data::Bookmark FBookMark = data::invalidBookmark;
    std::vector<data::Bookmark> FRecords;
    SearchValueList FValues; // one per record; the record's tag is the position
    data::Field *FField = nullptr;
    std::vector<data::Field *> m_chooserFields; // the field of each chooser entry
    QString azaklad;
    QString anadpis;
    int m_rowHeight = 0;
    int m_outerWidth = 0; // wsize
    int m_topHeight = 0;  // patop: as designed, or 30 without the chooser row
    Anchors m_anchors;    // the top panel's controls
    bool m_forwarding = false;
};

// Shows the search dialog over DataSet, starting in the mode AKind, and returns
// true when the user confirmed a record (the dataset stands on it). False when
// cancelled (the dataset is back where it was), without a dataset, or when no
// field can be offered (no dialog is shown). AFields are the fields to offer
// (empty: every field that suits a search), AField the one chosen first.
bool DBSearch(data::Query *DataSet, const QList<data::Field *> &AFields, data::Field *AField, QObject *AOwner,
              bool cbVisible, TSearchKind AKind, int wsize, const QString &textok, const QString &zaklad,
              const QString &nadpis);

} // namespace vorlina
