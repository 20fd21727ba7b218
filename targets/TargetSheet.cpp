/*
 * Turns the cells of a sheet into one year's targets per salesperson. Faults are collected as
 * texts instead of thrown, so that one pass can report many; the targets may be incomplete when
 * there are any. SheetReader groups the cells by row, matches the first row to the template's
 * headers and then reads the rows below. Annual targets that were not given are summed last, once
 * every month is in. checkSalespeople is a later step that relies on the cell names kept for each
 * code. The header functions serve both the matching and the template's header list.
 */
#include "targets/TargetSheet.h"

#include "base/Text.h"

#include <QRegularExpression>
#include <cmath>
#include <map>
#include <optional>

namespace targets {
namespace {

constexpr TargetMeasure kMeasures[] = {TargetMeasure::Quantity, TargetMeasure::Amount};

const char16_t kDigits[] = u"一二三四五六七八九";

// A month's numerals as its header writes them: 1 "一", 10 "十", 12 "十二".
QString chineseNumber(int n) {
    QString text;
    // Holds for 1 to 99; the numeral of n is at kDigits[n - 1]. 21 gives 二, 十 and 一; for 10 both
    // digit tests fail, leaving 十 alone.
    if (n >= 20) text += QChar(kDigits[n / 10 - 1]);
    if (n >= 10) text += u'十';
    if (n % 10) text += QChar(kDigits[n % 10 - 1]);
    return text;
}

// "三" 3, "十二" 12, "二十" 20, "12" 12; nothing for another text.
std::optional<int> monthNumber(const QString& text) {
    // The range goes beyond 12 so that a header for month 13 is still taken as a month header, and
    // readHeaders can name the bad month instead of an unknown header.
    if (const std::optional<qint64> digits = platform::parseDigits(text, 0, 99)) return static_cast<int>(*digits);
    const auto digit = [](QChar c) -> std::optional<int> {
        for (int i = 0; i < 9; ++i)
            if (c == QChar(kDigits[i])) return i + 1;
        return std::nullopt;
    };
    if (text.isEmpty() || text.size() > 3) return std::nullopt;
    const qsizetype ten = text.indexOf(u'十');
    if (ten < 0) return text.size() == 1 ? digit(text[0]) : std::nullopt;
    // The defaults cover a missing digit on either side of 十: 十二 has it first and gives 1 * 10 +
    // 2, 二十 has it second and gives 2 * 10 + 0.
    int tens = 1, ones = 0;
    if (ten == 1) {
        const auto d = digit(text[0]);
        if (!d) return std::nullopt;
        tens = *d;
    } else if (ten != 0) {
        return std::nullopt;
    }
    if (ten + 1 < text.size()) {
        if (ten + 2 != text.size()) return std::nullopt;
        const auto d = digit(text[ten + 1]);
        if (!d) return std::nullopt;
        ones = *d;
    }
    return tens * 10 + ones;
}

// What a column holds, by its header.
struct Column {
    enum Kind { Year, Code, Name, Month, Annual } kind;
    TargetMeasure measure = TargetMeasure::Quantity;
    int month = 0;
    QString header;
};

// The significant digits of a decimal: from its first digit that is not zero to its last.
int significantDigits(const platform::Decimal& number) {
    const std::string plain = number.toPlainString();
    // Zeros wait until a later non-zero digit shows that they lie inside the number: 120.50 counts
    // 1, 2, then 0 and 5 together, which makes 4, and its last zero never counts.
    int digits = 0, pendingZeros = 0;
    for (const char c : plain) {
        if (c == '0') {
            if (digits > 0) ++pendingZeros;
        } else if (c >= '1' && c <= '9') {
            digits += pendingZeros + 1;
            pendingZeros = 0;
        }
    }
    return digits;
}

// A text as a number: optional blanks around, an optional sign, digits (grouped by "," in threes,
// or not at all), an optional "." and places. Nothing for anything else.
std::optional<platform::Decimal> textNumber(const QString& text) {
    static const QRegularExpression form(QStringLiteral(R"(^\s*[+-]?(\d{1,3}(,\d{3})+|\d+)(\.\d+)?\s*$)"));
    // "1,234.5" and "1234.5" pass; "12,34", ".5", "5." and "1E3" do not. The commas can be dropped
    // afterwards because the form has proved their places.
    if (!form.match(text).hasMatch()) return std::nullopt;
    return platform::Decimal::parse(QString(text).remove(u',').toStdString());
}

// A workbook's number as the workbook shows it: a double, at most 15 significant digits, as Excel
// rounds what it displays (a sum of 0.1 and 0.2 is stored as 0.30000000000000004 and shown 0.3).
std::optional<platform::Decimal> workbookNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return platform::Decimal::parse(QString::number(value, 'g', kMaxTargetDigits).toStdString());
}

// Reads one sheet once, since read() moves the content out at its end. The sheet must outlive the
// reader, which keeps a reference to it and pointers to its cells.
class SheetReader {
  public:
    explicit SheetReader(const Sheet& sheet) : sheet_(sheet) {}

    TargetFileContent read() {
        std::map<int, std::map<int, const SheetCell*>> rows;
        // The maps put rows and columns in ascending order whatever order the cells came in. Of
        // two cells at one position the later one wins.
        for (const SheetCell& cell : sheet_.cells) rows[cell.row][cell.column] = &cell;
        if (rows.empty()) {
            fault(QStringLiteral("%1: it holds no cell").arg(sheetWord()));
            return std::move(content_);
        }
        readHeaders(rows.begin()->first, rows.begin()->second);
        // Below a faulty header, sound rows would raise faults of their own, so none is read.
        if (!content_.faults.isEmpty()) return std::move(content_);
        for (auto row = std::next(rows.begin()); row != rows.end(); ++row) readRow(row->first, row->second);
        if (content_.targets.salespeople.empty() && content_.faults.isEmpty())
            fault(QStringLiteral("%1: no row below the headers names a salesperson").arg(sheetWord()));
        addAnnualSums();
        return std::move(content_);
    }

  private:
    QString sheetWord() const {
        return (sheet_.csv ? QStringLiteral("File %1") : QStringLiteral("Sheet %1")).arg(sheet_.name);
    }
    QString cellName(int row, int column) const {
        const auto header = headers_.find(column);
        // Column 0, passed when no column is known, has neither header nor letters, and the text
        // then names the row alone.
        const QString name = header != headers_.end() && !header->second.isEmpty() ? header->second : columnLetters(column);
        if (name.isEmpty()) return QStringLiteral("%1, row %2").arg(sheetWord()).arg(row);
        return QStringLiteral("%1, row %2, column %3").arg(sheetWord()).arg(row).arg(name);
    }
    void fault(const QString& text) { content_.faults << text; }
    void fault(int row, int column, const QString& text) { fault(cellName(row, column) + QStringLiteral(": ") + text); }

    // What a header names, its month whatever its number; nothing for a header of no column.
    static std::optional<Column> columnOf(const QString& header) {
        // Blanks and line breaks inside a header do not count. 金額十二月 loses 金額, then 月, and
        // monthNumber turns 十二 into 12.
        const QString compact = QString(header).remove(QRegularExpression(QStringLiteral("\\s")));
        if (compact == QString::fromUtf8(kYearHeader)) return Column{Column::Year, TargetMeasure::Quantity, 0, header};
        if (compact == QString::fromUtf8(kCodeHeader)) return Column{Column::Code, TargetMeasure::Quantity, 0, header};
        if (compact == QString::fromUtf8(kNameHeader)) return Column{Column::Name, TargetMeasure::Quantity, 0, header};
        for (const TargetMeasure measure : kMeasures) {
            const QString word = measureWord(measure);
            if (!compact.startsWith(word)) continue;
            const QString rest = compact.mid(word.size());
            if (rest == QStringLiteral("年目標")) return Column{Column::Annual, measure, 0, header};
            if (!rest.endsWith(u'月')) continue;
            if (const std::optional<int> month = monthNumber(rest.chopped(1)))
                return Column{Column::Month, measure, *month, header};
        }
        return std::nullopt;
    }

    void readHeaders(int row, const std::map<int, const SheetCell*>& cells) {
        std::map<QString, int> seen;
        for (const auto& [column, cell] : cells) {
            const QString header = cell->text.trimmed();
            // Stored before the header is judged, because the faults below name the column through
            // cellName.
            headers_[column] = header;
            const std::optional<Column> c = columnOf(header);
            if (!c) {
                fault(row, column,
                      QStringLiteral("the header \"%1\" is none of the template's (%2, %3, %4, %5 ... %6)")
                          .arg(header, QString::fromUtf8(kYearHeader), QString::fromUtf8(kCodeHeader),
                               QString::fromUtf8(kNameHeader), monthHeader(TargetMeasure::Quantity, 1),
                               annualHeader(TargetMeasure::Amount)));
                continue;
            }
            if (c->kind == Column::Month && (c->month < 1 || c->month > 12)) {
                fault(row, column, QStringLiteral("month %1 is no month of the year (1 to 12)").arg(c->month));
                continue;
            }
            // The key is the template's own spelling, so that 數量1月 and 數量一月 count as the same
            // column and the second is refused.
            const QString key = c->kind == Column::Month    ? monthHeader(c->measure, c->month)
                                : c->kind == Column::Annual ? annualHeader(c->measure)
                                : c->kind == Column::Year   ? QString::fromUtf8(kYearHeader)
                                : c->kind == Column::Code   ? QString::fromUtf8(kCodeHeader)
                                                            : QString::fromUtf8(kNameHeader);
            if (const auto before = seen.find(key); before != seen.end()) {
                fault(row, column, QStringLiteral("column %1 is headed %2 already").arg(columnLetters(before->second), key));
                continue;
            }
            seen[key] = column;
            columns_[column] = *c;
        }
        // Name and figure columns may be absent; without a year or a code no row could be read.
        for (const char* required : {kYearHeader, kCodeHeader}) {
            if (!seen.count(QString::fromUtf8(required)))
                fault(QStringLiteral("%1, row %2: no column is headed %3").arg(sheetWord()).arg(row).arg(QString::fromUtf8(required)));
        }
    }

    int columnOfKind(Column::Kind kind, TargetMeasure measure = TargetMeasure::Quantity) const {
        // The leftmost match, or 0 when there is none, which cellName accepts. The measure matters
        // for Annual alone.
        for (const auto& [column, c] : columns_)
            if (c.kind == kind && (kind != Column::Annual || c.measure == measure)) return column;
        return 0;
    }

    void readRow(int row, const std::map<int, const SheetCell*>& cells) {
        std::optional<int> year;
        QString code;
        int codeColumn = 0;
        // Figures wait until the whole row has been seen, since the code they belong to may stand
        // to the right of them. The pointers stay valid because columns_ does not change after the
        // headers.
        std::vector<std::pair<const Column*, const SheetCell*>> figures;
        bool yearSeen = false;
        for (const auto& [column, cell] : cells) {
            const auto c = columns_.find(column);
            if (c == columns_.end()) {
                fault(row, column, QStringLiteral("\"%1\" stands under no header").arg(cell->text));
                continue;
            }
            switch (c->second.kind) {
                case Column::Year:
                    // Kept apart from year, so that an unreadable year gives its own fault and not
                    // "no year" on top.
                    yearSeen = true;
                    year = readYear(row, column, *cell);
                    break;
                case Column::Code:
                    code = platform::trimControl(cell->text);
                    codeColumn = column;
                    break;
                case Column::Name:
                    break;
                case Column::Month:
                case Column::Annual:
                    figures.emplace_back(&c->second, cell);
                    break;
            }
        }
        if (!yearSeen) fault(row, columnOfKind(Column::Year), QStringLiteral("no year"));
        if (code.isEmpty()) {
            fault(row, codeColumn ? codeColumn : columnOfKind(Column::Code), QStringLiteral("no salesperson code"));
            return;
        }
        // A repeated code is refused rather than merged: the first row's targets stay as they are,
        // and the second row's figures are not looked at.
        if (const auto before = codeRows_.find(code); before != codeRows_.end()) {
            fault(row, codeColumn, QStringLiteral("salesperson %1 is on row %2 already").arg(platform::visibleText(code)).arg(before->second));
            return;
        }
        codeRows_[code] = row;
        content_.codeCells[code] = cellName(row, codeColumn);
        if (year) {
            // The first readable year becomes the file's year and later rows must agree: with 2024
            // on row 2, a 2025 on row 5 is a fault that names both.
            if (!fileYear_) {
                fileYear_ = {*year, row};
                content_.targets.year = *year;
            } else if (fileYear_->first != *year) {
                fault(row, columnOfKind(Column::Year),
                      QStringLiteral("year %1, but row %2 gives %3: a file holds one year's targets")
                          .arg(*year)
                          .arg(fileYear_->second)
                          .arg(fileYear_->first));
            }
        }
        // Creates the entry even when the row has no figures, so the salesperson is listed with
        // empty targets.
        SalespersonTargets& targets = content_.targets.salespeople[code];
        for (const auto& [column, cell] : figures) {
            const std::optional<platform::Decimal> value = readTarget(row, cell->column, *cell, column->measure);
            if (!value) continue;
            MeasureTargets& measure = column->measure == TargetMeasure::Quantity ? targets.quantity : targets.amount;
            if (column->kind == Column::Annual) {
                measure.annual = value;
            } else {
                measure.months[static_cast<size_t>(column->month - 1)] = value;
            }
        }
    }

    std::optional<int> readYear(int row, int column, const SheetCell& cell) {
        std::optional<qint64> year;
        const QString text = cell.text.trimmed();
        if (cell.number) {
            const std::optional<platform::Decimal> number = workbookNumber(text);
            if (number && number->isWhole())
                if (const auto whole = number->toInteger(); whole && *whole >= 1 && *whole <= 9999) year = *whole;
        } else {
            year = platform::parseDigits(text, 1, 9999);
        }
        if (!year) {
            fault(row, column, QStringLiteral("\"%1\" is no year from 1 to 9999").arg(cell.text));
            return std::nullopt;
        }
        return static_cast<int>(*year);
    }

    std::optional<platform::Decimal> readTarget(int row, int column, const SheetCell& cell, TargetMeasure measure) {
        const std::optional<platform::Decimal> value = cell.number ? workbookNumber(cell.text) : textNumber(cell.text);
        if (!value) {
            fault(row, column, QStringLiteral("\"%1\" is not a number").arg(platform::visibleText(cell.text)));
            return std::nullopt;
        }
        const QString shownValue = QString::fromStdString(value->toPlainString());
        if (value->sign() < 0) {
            fault(row, column, QStringLiteral("%1 is negative; a target is 0 or more").arg(shownValue));
            return std::nullopt;
        }
        // Too many places are refused, not rounded: 12.345 fits a quantity, but not an amount.
        if (value->places() > measurePlaces(measure)) {
            fault(row, column,
                  QStringLiteral("%1 has %2 decimal places; %3 targets have at most %4")
                      .arg(shownValue)
                      .arg(value->places())
                      .arg(measure == TargetMeasure::Quantity ? QStringLiteral("quantity") : QStringLiteral("amount"))
                      .arg(measurePlaces(measure)));
            return std::nullopt;
        }
        // Only a text can fail here, as workbookNumber has already rounded to this many digits.
        if (significantDigits(*value) > kMaxTargetDigits) {
            fault(row, column,
                  QStringLiteral("%1 has more than %2 digits, which are all that are kept exactly").arg(shownValue).arg(kMaxTargetDigits));
            return std::nullopt;
        }
        return value;
    }

    // A measure given by its months alone gets the months' sum as its annual target.
    void addAnnualSums() {
        for (auto& [code, targets] : content_.targets.salespeople) {
            for (const TargetMeasure measure : kMeasures) {
                MeasureTargets& m = measure == TargetMeasure::Quantity ? targets.quantity : targets.amount;
                // An annual target from the file stands, even if the months add up to something
                // else; a measure with no month stays without one.
                if (m.annual || !m.anyMonth()) continue;
                std::optional<platform::Decimal> sum = platform::Decimal::fromInt(0);
                for (const auto& month : m.months)
                    if (month && sum) sum = sum->add(*month);
                // Months that each fit can still add up to too many digits: with a limit of 15,
                // 999999999999999 and 2 make 1000000000000001, which has 16.
                if (!sum || significantDigits(*sum) > kMaxTargetDigits) {
                    // The sum has no cell, so the fault points to the salesperson's row, and to
                    // the annual column if there is one.
                    fault(codeRows_.at(code), columnOfKind(Column::Annual, measure),
                          QStringLiteral("the months' sum has more than %1 digits, which are all that are kept exactly")
                              .arg(kMaxTargetDigits));
                    continue;
                }
                m.annual = sum;
            }
        }
    }

    const Sheet& sheet_;
    TargetFileContent content_;
    std::map<int, QString> headers_;  // every header as written
    std::map<int, Column> columns_;   // the columns of known headers
    // The row of each accepted code, for naming it when the code comes again or its months' sum is
    // too long.
    std::map<QString, int> codeRows_;
    std::optional<std::pair<int, int>> fileYear_;  // the year, and the row that gave it first
};

}  // namespace

int measurePlaces(TargetMeasure measure) {
    return measure == TargetMeasure::Quantity ? 3 : 2;
}

QString measureWord(TargetMeasure measure) {
    return measure == TargetMeasure::Quantity ? QStringLiteral("數量") : QStringLiteral("金額");
}

QString monthHeader(TargetMeasure measure, int month) {
    return measureWord(measure) + chineseNumber(month) + u'月';
}

QString annualHeader(TargetMeasure measure) {
    // The ending is spelled out in columnOf as well; both must change together, or the template's
    // own header would not be recognised.
    return measureWord(measure) + QStringLiteral("年目標");
}

QStringList templateHeaders() {
    // Three leading headers, then twelve months and one annual target for each measure: 3 + 2 * 13
    // = 29.
    QStringList headers{QString::fromUtf8(kYearHeader), QString::fromUtf8(kCodeHeader), QString::fromUtf8(kNameHeader)};
    for (const TargetMeasure measure : kMeasures) {
        for (int month = 1; month <= 12; ++month) headers << monthHeader(measure, month);
        headers << annualHeader(measure);
    }
    return headers;
}

TargetFileContent readTargetSheet(const Sheet& sheet) {
    return SheetReader(sheet).read();
}

void checkSalespeople(TargetFileContent& content, const std::set<QString>& known) {
    for (const auto& [code, targets] : content.targets.salespeople) {
        // Adds faults but removes no targets. For content from readTargetSheet at() finds every
        // code, since readRow stores the cell's name before it adds the salesperson.
        if (!known.count(code))
            content.faults << content.codeCells.at(code) +
                                  QStringLiteral(": salesperson %1 is neither in CMSMV nor in FADMXX")
                                      .arg(platform::visibleText(code));
    }
}

}  // namespace targets
