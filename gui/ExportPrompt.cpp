#include "gui/ExportPrompt.h"

#include <QCoreApplication>
#include <QDir>

namespace gui {

QString askExportPath(platform::Dialogs& dialogs, const QString& extension, const QString& folder,
                      const QString& fileName) {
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
    if (!path.isEmpty() && !path.endsWith(u'.' + extension, Qt::CaseInsensitive)) path += u'.' + extension;
    return path;
}

}  // namespace gui
