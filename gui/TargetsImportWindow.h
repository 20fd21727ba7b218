#pragma once

// The preview of an import of sales targets: what a dry run found in a file, the rows it would
// store or the faults that stop it, before anything is stored; "匯入" stores them.

#include "session/Session.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>

class QLabel;
class QPushButton;
class QTableWidget;

namespace gui {

class TargetsImportWindow : public QDialog {
    Q_OBJECT

  public:
    // The preview of importing `file` as `dryRun` found it: a row per target row, the salesperson's
    // name as `names` gives it for their code, or, when there are faults, the faults, and then
    // "匯入" is not offered. `year` is the file's year (none when the file could not be read).
    TargetsImportWindow(const QString& file, int year, const session::TargetsImport& dryRun,
                        const std::map<QString, QString>& names, QWidget* parent = nullptr);

    QLabel* headingLabel() const { return heading_; }
    QTableWidget* table() const { return table_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The texts of a row of the table as it shows them.
    QStringList rowTexts(int row) const;
    // While the import runs neither button can be pressed again.
    void setImporting(bool importing);

  signals:
    // "匯入" was pressed.
    void importAsked();

  private:
    QLabel* heading_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool faulty_ = false;
};

}  // namespace gui
