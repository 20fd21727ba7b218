// Export of a summary of 1,000 salespeople: XLSX through libxlsxwriter against the same cells
// written as CSV, alternating, several runs each. Both files are read back and compared cell by
// cell; the program fails when they differ.
//
//   export_bench [salespeople [runs]]   default 1000 salespeople, 7 runs a side (at least 5)

#include "base/Decimal.h"
#include "base/Exception.h"
#include "report/SummaryExport.h"
#include "support/ExportedSummary.h"
#include "support/SummaryOf.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Like a fill of the demo data: codes, Chinese names, quantities, amounts to the cent, targets for
// most; some figures missing.
report::Summary makeTable(int salespeople) {
    std::vector<QStringList> rows;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> quantity(0, 5000);
    std::uniform_int_distribution<long long> cents(0, 99999999999LL);
    auto amount = [&] {
        const long long c = cents(random);
        QString text = QString::number(c / 100);
        if (c % 100 != 0) text += QStringLiteral(".%1").arg(c % 100, 2, 10, QLatin1Char('0'));
        while (text.contains(u'.') && text.endsWith(u'0')) text.chop(1);  // no padded zeros, as shown
        return text;
    };
    for (int s = 1; s <= salespeople; ++s) {
        QStringList row{QStringLiteral("S%1").arg(s, 5, 10, QLatin1Char('0')),
                        QStringLiteral("業務員%1號").arg(s)};
        row << (s % 9 == 0 ? QString() : QString::number(quantity(random))) << amount()
            << QString::number(quantity(random) * 4) << amount() << QString::number(quantity(random) * 50)
            << amount() << (s % 10 == 0 ? QString() : QString::number(quantity(random) * 60));
        rows.push_back(row);
    }
    return summaryOf(calendar::Period::fromBoxes(QStringLiteral("2024"), 12, 3), rows);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// ---- reading both files back into rows of cell texts ----

// The number as Excel shows it: the double it reads, to 15 significant digits, as plain decimal.
QString excelNumber(const QString& v) {
    const auto d = platform::Decimal::parse(QString::number(v.toDouble(), 'g', 15).toStdString());
    return d ? QString::fromStdString(d->toPlainString()) : QStringLiteral("?") + v;
}

// Rows of the sheet, every cell as text: strings as they are, numbers as excelNumber().
std::vector<QStringList> readSheetRows(const QString& path, QStringList* faults) {
    const Xlsx x = readXlsx(path, faults);
    std::vector<QStringList> rows;
    for (auto it = x.cells.cbegin(); it != x.cells.cend(); ++it) {
        const QString& ref = it.key();
        const int column = ref.front().unicode() - u'A';
        const auto row = static_cast<size_t>(ref.mid(1).toInt());
        if (rows.size() < row) rows.resize(row, QStringList(report::kColumnCount, QString()));
        rows[row - 1][column] = it->type == QStringLiteral("s") ? x.sharedStrings.value(it->value.toInt())
                                                                : excelNumber(it->value);
    }
    return rows;
}

// RFC 4180 records of the CSV, after its byte-order mark.
std::vector<QStringList> readCsv(const QString& path, QStringList* faults) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *faults << QStringLiteral("cannot read ") + path;
        return {};
    }
    return parseCsv(QString::fromUtf8(file.readAll().mid(3)), faults);
}

// The CSV's row as the sheet holds it: figures as numbers.
QStringList asSheetRow(QStringList csv, bool figures) {
    while (csv.size() < report::kColumnCount) csv << QString();
    for (int c = report::kFirstFigureColumn; figures && c < report::kColumnCount; ++c) {
        if (csv[c].isEmpty()) continue;
        const auto d = platform::Decimal::parse(csv[c].toStdString());
        if (d) csv[c] = QString::fromStdString(d->toPlainString());
    }
    return csv;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int salespeople = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 7;

    QFile load(QStringLiteral("/proc/loadavg"));
    std::printf("load average at start: %s",
                load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "(unknown)\n");

    const report::Summary table = makeTable(salespeople);
    QTemporaryDir dir;
    const QString xlsxPath = dir.filePath(QStringLiteral("summary.xlsx"));
    const QString csvPath = dir.filePath(QStringLiteral("summary.csv"));

    std::vector<double> xlsx, csv;  // milliseconds
    QElapsedTimer clock;
    try {
        for (int i = 0; i < runs; ++i) {
            clock.start();
            report::writeSummaryXlsx(table, xlsxPath);
            xlsx.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            clock.start();
            report::writeSummaryCsv(table, csvPath);
            csv.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    } catch (const platform::Exception& e) {
        std::printf("export failed: %s\n", e.what());
        return 1;
    }
    std::printf("%d salespeople x %d columns, %d runs a side, alternating\n", salespeople,
                report::kColumnCount, runs);
    std::printf("XLSX: min %.2f ms, median %.2f ms (%lld bytes)\n", minimum(xlsx), median(xlsx),
                static_cast<long long>(QFileInfo(xlsxPath).size()));
    std::printf("CSV:  min %.2f ms, median %.2f ms (%lld bytes)\n", minimum(csv), median(csv),
                static_cast<long long>(QFileInfo(csvPath).size()));
    std::printf("ratio XLSX / CSV: %.1f by the median, %.1f by the minimum\n", median(xlsx) / median(csv),
                minimum(xlsx) / minimum(csv));

    // Both files must hold the same cells: the header, every salesperson and the totals; the
    // sheet has the title above them.
    QStringList faults;
    const std::vector<QStringList> sheet = readSheetRows(xlsxPath, &faults);
    const std::vector<QStringList> records = readCsv(csvPath, &faults);
    if (!faults.isEmpty()) {
        std::printf("cannot read the files back: %s\n", qPrintable(faults.join(QStringLiteral("; "))));
        return 1;
    }
    int differences = 0;
    if (sheet.size() != records.size() + 1 || records.size() != table.rows.size() + 2) {
        std::printf("row counts differ: XLSX %zu (title included), CSV %zu, table %zu + 2\n", sheet.size(),
                    records.size(), table.rows.size());
        return 1;
    }
    if (sheet[0].value(0) != report::titleText(table.title)) {
        std::printf("the sheet's title differs: %s\n", qPrintable(sheet[0].value(0)));
        ++differences;
    }
    for (size_t r = 0; r < records.size(); ++r) {
        const QStringList expected = asSheetRow(records[r], r >= 1);
        if (sheet[r + 1] != expected) {
            if (++differences <= 5) {
                std::printf("row %zu differs:\n  XLSX %s\n  CSV  %s\n", r + 2,
                            qPrintable(sheet[r + 1].join(u'|')), qPrintable(expected.join(u'|')));
            }
        }
    }
    std::printf("cells equal: %s (%zu rows compared)\n", differences == 0 ? "yes" : "NO", records.size());
    return differences == 0 ? 0 : 1;
}
