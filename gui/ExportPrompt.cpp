#include "gui/ExportPrompt.h"

#include <QDir>

namespace gui {

QString askExportPath(platform::Dialogs& dialogs, const QString& extension, const QString& folder,
                      const QString& fileName) {
    QString caption, filter;
    if (extension == u"xlsx") {
        caption = QStringLiteral("匯出 Excel (Export to Excel)");
        filter = QStringLiteral("Excel (*.xlsx)");
    } else if (extension == u"pdf") {
        caption = QStringLiteral("匯出 PDF (Export to PDF)");
        filter = QStringLiteral("PDF (*.pdf)");
    } else {
        caption = QStringLiteral("匯出 CSV (Export to CSV)");
        filter = QStringLiteral("CSV (*.csv)");
    }
    QString path = dialogs.askSavePath(caption, QDir(folder).filePath(fileName), filter);
    if (!path.isEmpty() && !path.endsWith(u'.' + extension, Qt::CaseInsensitive)) path += u'.' + extension;
    return path;
}

}  // namespace gui
