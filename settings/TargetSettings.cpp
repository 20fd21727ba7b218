#include "settings/TargetSettings.h"

#include "base/Exception.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace settings {

TargetSettingsReading readTargetSettings(const QString& filePath) {
    TargetSettingsReading reading;
    const QString shown = QDir::toNativeSeparators(filePath);
    std::optional<IniFile> file;
    try {
        file = IniFile::load(filePath, "Targets");
    } catch (const platform::Exception& e) {
        reading.problem = e.message();
        return reading;
    }
    if (!file) return reading;
    const std::optional<QByteArray> raw = file->value("MonthlyShares");
    const QString value = raw ? QString::fromUtf8(*raw).trimmed() : QString();
    if (value.isEmpty()) return reading;  // the even pace by days
    const auto bad = [&](const QString& why) {
        reading.problem =
            QStringLiteral("The settings file %1 sets MonthlyShares in section [Targets] %2; give twelve per "
                           "cents, January first, that add up to 100 (decimals with \".\")")
                .arg(shown, why);
        return reading;
    };
    const QStringList parts = value.split(u',');
    if (parts.size() != 12)
        return bad(QStringLiteral("to %1 numbers, not 12").arg(parts.size()));
    // Digits with a "." at most, a sign allowed so that a negative share is named as such; no
    // exponent, no grouping.
    static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    std::array<platform::Decimal, 12> shares;
    std::optional<platform::Decimal> sum = platform::Decimal::fromInt(0);
    for (int month = 0; month < 12; ++month) {
        const QString part = parts[month].trimmed();
        const std::optional<platform::Decimal> share =
            number.match(part).hasMatch() ? platform::Decimal::parse(part.toStdString()) : std::nullopt;
        if (!share)
            return bad(QStringLiteral("to \"%1\" for month %2, which is no number").arg(part).arg(month + 1));
        if (share->sign() < 0)
            return bad(QStringLiteral("to a negative share, %1, for month %2").arg(part).arg(month + 1));
        shares[static_cast<size_t>(month)] = *share;
        if (sum) sum = sum->add(*share);
    }
    if (!sum || sum->compare(platform::Decimal::fromInt(100)) != 0) {
        const QString total = sum ? QString::fromStdString(sum->toPlainString()) : QStringLiteral("more than any number");
        reading.problem = QStringLiteral("The settings file %1 sets MonthlyShares in section [Targets], but "
                                         "MonthlyShares adds up to %2, not 100")
                              .arg(shown, total);
        return reading;
    }
    reading.targets.monthlyShares = shares;
    return reading;
}

}  // namespace settings
