/*
 * Gives tests short ways to reach the main window's widgets by object name and to read what they
 * show. It inherits the program's constructors, so it is built the same way. The helpers keep no
 * copies: each call looks up the widget or query again and returns its present state.
 */
#pragma once

#include "app/MainWindow.h"
#include "app/Program.h"
#include "common/Session.h"
#include "platform/ui/DbGrid.h"
#include "support/Widgets.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

namespace vorlina::test {

// The program as the executable builds it, with what the main window shows:
// its creation reads "../loravo05.ini" of the working directory.
struct ProgramUnderTest : vorlina::Program {
    using Program::Program;
    // The test:: qualifier is needed, as the bare name would find this member itself.
    template <typename T> T *child(const QString &name) const { return test::child<T>(&mainWindow(), name); }
    DbGrid *grid() const { return child<DbGrid>(QStringLiteral("DBGrid1")); }
    QAction *action(const QString &name) const { return child<QAction>(name); }
    data::Query &list() { return session().FDQuery1; }

    // The position in the column list serves as the model's column number for cellText() and
    // selectRow(). An unknown field records a failure and gives -1, but does not stop the test.
    int columnOf(const QString &field) const
    {
        const QList<GridColumn> &columns = grid()->queryModel()->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].field == field)
                return c;
        ADD_FAILURE() << "no column " << field.toStdString();
        return -1;
    }
    QString cellText(int row, const QString &field) const
    {
        return grid()->model()->index(row, columnOf(field)).data().toString();
    }
    QStringList gridColumnTexts(const QString &field) const
    {
        QStringList texts;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            texts << cellText(row, field);
        return texts;
    }
    void selectRow(int row) const
    {
        // A current index needs a column as well as a row, so the grid must have a PARTIECELA
        // column.
        grid()->setCurrentIndex(grid()->model()->index(row, columnOf(QStringLiteral("PARTIECELA"))));
    }
    // The id comes from the current record of the list query, not from the grid's current index.
    int selectedId() const { return session().FDQuery1.fieldByName(u"id").asInteger(); }

    QStringList crates() const
    {
        QStringList items;
        const QListWidget *list = child<QListWidget>(QStringLiteral("ListBox1"));
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    QString crateCount() const { return child<QLabel>(QStringLiteral("Label1"))->text(); }
};

} // namespace vorlina::test
