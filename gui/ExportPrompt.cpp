/*
 * Builds the save dialog's texts and starting path for an export, and keeps one folder in memory
 * for the whole process. askExportPath() only reads that folder; it changes when
 * rememberExportFolder() is called with a written path, so a cancelled dialog leaves it alone.
 */
#include "gui/ExportPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace gui {

namespace {

// The windows' thread alone reads and sets it.
QString& lastFolder() {
    static QString folder = QDir::homePath();
    return folder;
}

}  // namespace

QString exportFolder() {
    return lastFolder();
}

void rememberExportFolder(const QString& writtenPath) {
    lastFolder() = QFileInfo(writtenPath).absolutePath();
}

QString askExportPath(platform::Dialogs& dialogs, const QString& extension, const QString& fileName) {
    const QString folder = exportFolder();
    QString caption, filter;
    if (extension == u"xlsx") {
        caption = QCoreApplication::translate("gui::ExportPrompt", "匯出 Excel");
        filter = QStringLiteral("Excel (*.xlsx)");
    } else if (extension == u"pdf") {
        caption = QCoreApplication::translate("gui::ExportPrompt", "匯出 PDF");
        filter = QStringLiteral("PDF (*.pdf)");
    } else {
        caption = QCoreApplication::translate("gui::ExportPrompt", "匯出 CSV");
        filter = QStringLiteral("CSV (*.csv)");
    }
    QString path = dialogs.askSavePath(caption, QDir(folder).filePath(fileName), filter);
    // An empty path must stay empty, or a cancel would come back as ".xlsx". Case is ignored, so
    // "a.XLSX" is kept, while "a.v2" becomes "a.v2.xlsx".
    if (!path.isEmpty() && !path.endsWith(u'.' + extension, Qt::CaseInsensitive)) path += u'.' + extension;
    return path;
}

}  // namespace gui
